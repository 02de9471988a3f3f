/*
 * Each command here asks the session layer for its data, prints it on stdout and turns the outcome
 * into an exit code. A reported failure goes through one helper that writes the reason to stderr
 * and yields 1, keeping it out of the printed result. The header and the about box take a single
 * call each, while the function list needs a session opened, started and shut down.
 */
#include "agsfx/cli/plugin_info.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>

#include "session/session.h"

#ifndef PGFX_VERSION
#define PGFX_VERSION "unknown"
#endif

namespace agsfx {

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "agsfx: %s\n", message.c_str());
    return 1;
}

}  // namespace

int PrintScriptHeader(const std::string& pluginPath) {
    std::string header, error;
    if (!pgfx::host::ReadScriptHeader(pluginPath, header, &error)) return Fail(error);
    std::fwrite(header.data(), 1, header.size(), stdout);
    // Output is buffered, so a full disk or closed pipe may only show at this flush; it then gives
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int PrintAboutBox(const std::string& pluginPath) {
    std::string caption, text, error;
#ifdef _WIN32
    // The plug-in's message box is the host's, which shows nothing.
    bool ok = pgfx::host::ReadAboutBox(pluginPath, caption, text, &error);
#else
    // The stand-in message box also writes to stderr; here it is the output.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, since dup2 below replaces the original.
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    bool ok = pgfx::host::ReadAboutBox(pluginPath, caption, text, &error);
    // Pushes out buffered text while stderr still points at /dev/null; after the restore it would
    // reach the user.
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
#endif
    // Tested only after stderr is restored, or the reason would be lost too.
    if (!ok) return Fail(error);
    std::printf("caption: %s\ntext: %s\nversion: %s\n", caption.c_str(), text.c_str(), PGFX_VERSION);
    return 0;
}

int PrintFunctions(const std::string& pluginPath) {
    pgfx::host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = pluginPath;
    std::string error;
    auto session = pgfx::host::Session::Open(sessionOptions, &error);
    if (!session) return Fail(error);
    session->Startup();
    int undeclared = 0;
    for (const auto& registration : session->engine().registrations()) {
        const pgfx::host::ScriptDeclaration* declaration = session->Declaration(registration.name);
        // Counted rather than returned at once: with 2 of 40 undeclared, all 40 lines are printed
        // and the session is shut down before the result is 1.
        if (!declaration) ++undeclared;
        std::printf("%s\t%s\n", registration.name.c_str(),
                    declaration ? declaration->text.c_str() : "(not declared in the script header)");
    }
    session->Shutdown();
    if (undeclared) return Fail(std::to_string(undeclared) + " registered function(s) have no declaration");
    return 0;
}

}  // namespace agsfx
