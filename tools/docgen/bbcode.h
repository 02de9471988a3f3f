// Markdown (GitHub's flavour, parsed by cmark-gfm) as the BBCode of the AGS
// forums: headings in bold, lists, code, links and pictures, with links and
// pictures that the Markdown gives relative to the repository made absolute
// against the project's address.
#pragma once

#include <string>

namespace pgfx::docs {

// `markdown` in BBCode; relative links and image sources are put after
// `site` ("https://host/project" + "/" + "docs/x.png"; "#anchor" after it too).
std::string MarkdownToBBCode(const std::string& markdown, const std::string& site);

}  // namespace pgfx::docs
