/*
 * Converts Markdown to forum BBCode in one walk over the syntax tree that cmark-gfm builds.
 * MarkdownToBBCode steps an iterator through the tree, adding an opening tag when it enters a node
 * and the closing tag when it leaves, so nested tags close in the right order. Link and picture
 * addresses pass through Absolute on the way. Blocks add their line breaks without looking at what
 * follows, and Tidy trims the surplus at the end.
 */
#include "docgen/bbcode.h"

#include <cmark-gfm.h>

#include <string_view>
#include <vector>

// cmark-gfm's table extension; Debian ships the library without this header.
extern "C" void cmark_gfm_core_extensions_ensure_registered(void);
// C linkage carries no parameter types, so a declaration that differs from the library's would
// still link; these have to be kept in step by hand.
extern "C" struct cmark_syntax_extension* cmark_find_syntax_extension(const char* name);
extern "C" int cmark_parser_attach_syntax_extension(cmark_parser* parser, struct cmark_syntax_extension* extension);

namespace pgfx::docs {

namespace {

std::string Absolute(const char* url, const std::string& site) {
    // A null address reads as an empty one and comes out as the site plus "/".
    const std::string_view u = url ? url : "";
    if (u.substr(0, 7) == "http://" || u.substr(0, 8) == "https://" || u.substr(0, 7) == "mailto:")
        return std::string(u);
    // No slash goes in before a fragment: "#use" becomes the site followed directly by "#use".
    if (!u.empty() && u.front() == '#') return site + std::string(u);
    return site + "/" + std::string(u);
}

std::string Literal(cmark_node* node) {
    // A std::string must not be built from a null pointer, so a node without literal text gives an
    // empty string.
    const char* text = cmark_node_get_literal(node);
    return text ? text : "";
}

// Inside a tight list, paragraphs are not set apart.
bool InTightList(cmark_node* node) {
    // The tight flag belongs to the list, two levels above the paragraph: paragraph, item, list. A
    // paragraph whose parent is no item, such as one in a quote, counts as not tight.
    cmark_node* item = cmark_node_parent(node);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
}

// No more than one empty line in a row, none at the ends.
std::string Tidy(const std::string& text) {
    std::string out;
    int newlines = 0;
    for (char c : text) {
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            // The third and later newlines in a row are dropped, so "a\n\n\n\nb" becomes "a\n\nb";
            // while nothing has been written yet, even the first one is.
            if (++newlines > 2 || out.empty()) continue;
        } else {
            newlines = 0;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // The result ends in exactly one newline, also when the text was empty.
    return out + "\n";
}

}  // namespace

std::string MarkdownToBBCode(const std::string& markdown, const std::string& site) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // The lookup finds only registered extensions, and attaching has to happen before the parser
    // is fed. Without the extension the conversion still runs, with tables read as ordinary text.
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser, table);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);

    std::string out;
    int inImage = 0;  // an image's text is its alt text, not shown
    cmark_iter* iter = cmark_iter_new(document);
    // Nodes that can have children come up twice, on entry and on exit. Leaf nodes (text, code,
    // breaks, rules, HTML) come up on entry only, so their cases don't test `enter`.
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        const bool enter = event == CMARK_EVENT_ENTER;
        // The extension's node types have no case label here; the default branch goes by this name
        // instead.
        const std::string_view kind = cmark_node_get_type_string(node);
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_HEADING:
                if (cmark_node_get_heading_level(node) <= 2) out += enter ? "[size=12pt][b]" : "[/b][/size]\n\n";
                else out += enter ? "[b]" : "[/b]\n";
                break;
            case CMARK_NODE_PARAGRAPH:
                // In a tight list the item's own closing newline is enough.
                if (!enter) out += InTightList(node) ? "" : "\n\n";
                break;
            case CMARK_NODE_LIST:
                if (enter) out += cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? "[list type=decimal]\n" : "[list]\n";
                else out += "[/list]\n\n";
                break;
            case CMARK_NODE_ITEM: out += enter ? "[li]" : "[/li]\n"; break;
            case CMARK_NODE_CODE_BLOCK: out += "[code]" + Literal(node) + "[/code]\n\n"; break;
            case CMARK_NODE_BLOCK_QUOTE: out += enter ? "[quote]" : "[/quote]\n\n"; break;
            case CMARK_NODE_THEMATIC_BREAK: out += "[hr]\n\n"; break;
            case CMARK_NODE_TEXT:
                if (!inImage) out += Literal(node);
                break;
            case CMARK_NODE_CODE:
                if (!inImage) out += "[tt]" + Literal(node) + "[/tt]";
                break;
            // A line merely wrapped in the Markdown source joins up with the next one; only a hard
            // break stays a line break.
            case CMARK_NODE_SOFTBREAK: out += ' '; break;
            case CMARK_NODE_LINEBREAK: out += '\n'; break;
            case CMARK_NODE_EMPH: out += enter ? "[i]" : "[/i]"; break;
            case CMARK_NODE_STRONG: out += enter ? "[b]" : "[/b]"; break;
            case CMARK_NODE_LINK:
                out += enter ? "[url=" + Absolute(cmark_node_get_url(node), site) + "]" : "[/url]";
                break;
            case CMARK_NODE_IMAGE:
                if (enter) {
                    // The whole tag is written on entry, so a picture inside a link gives
                    // [url=...][img]...[/img][/url]. The alt text's nodes come between entry and
                    // exit, while the counter is above zero.
                    out += "[img]" + Absolute(cmark_node_get_url(node), site) + "[/img]";
                    ++inImage;
                } else {
                    --inImage;
                }
                break;
            case CMARK_NODE_HTML_BLOCK:
            case CMARK_NODE_HTML_INLINE: break;  // comments and markers: nothing to show
            default:
                // The table extension's nodes, by name.
                if (kind == "table") out += enter ? "[table]\n" : "[/table]\n\n";
                else if (kind == "table_row") out += enter ? "[tr]" : "[/tr]\n";
                else if (kind == "table_cell") out += enter ? "[td]" : "[/td]";
                break;
        }
    }
    // The iterator, the tree and the parser are three separate allocations, each with its own call
    // to free it. The text has been copied into `out` by now.
    cmark_iter_free(iter);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return Tidy(out);
}

}  // namespace pgfx::docs
