// resultro-preflight: goes through the show's start-up on this machine, in
// the show's order, and says what it finds at each step; exit 0 when the
// show will run, 1 when it will not, 2 on a bad command line.
#include <cstdio>
#include <cstring>

#include "app/script.h"
#include "checks.h"
#include "option_table.h"
#include "platform/sdl/sdl_platform.h"
#include "report.h"

namespace {

enum { OPT_HELP };
const ToolOption OPTIONS[] = {{"--help", "-h", nullptr, OPT_HELP, "this text\n"}};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof *OPTIONS;

// Goes to stdout when asked for and to stderr after a bad argument, so the stream is the caller's
// choice.
void usage(FILE *to, const char *program) {
    std::fprintf(to,
                 "usage: %s [--help]\n"
                 "Checks, from the folder resultro will be started in, what the show needs:\n"
                 "the data folder and each file in it, the processor, the display, the sound\n"
                 "device and the module.\n"
                 "\n"
                 "%s"
                 "\n"
                 "Exit codes: 0 the show will run, 1 it will not, 2 bad command line.\n",
                 program, options_help(OPTIONS, OPTION_COUNT, 12).c_str());
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "resultro-preflight";
    for (int i = 1; i < argc; i++) {
        const char *value;
        ToolError error;
        const ToolOption *o = read_option(OPTIONS, OPTION_COUNT, argc, argv, &i, &value, &error);
        // No option and no error text means the argument is not an option at all; giving it a
        // message here lets both failures share the exit below.
        if (!o && !error.text[0]) tool_error(&error, "unexpected argument '%s'", value);
        if (!o) {
            std::fprintf(stderr, "resultro-preflight: %s\n", error.text);
            usage(stderr, program);
            return 2;
        }
        switch (o->id) {
        case OPT_HELP:
            usage(stdout, program);
            return 0;
        }
    }
    sdl_find_data(); // as resultro does
    std::printf("Checking \"%s\" as resultro would start it here:\n", show_title);
    std::fflush(stdout);
    check_processor();
    // Without a data folder the pictures, contrast and module are skipped, but display and sound
    // are still checked, so one run tells as much as it can.
    const bool data = check_data_folder();
    if (data) check_pictures();
    // Any problem so far, a processor without MMX included, rules out drawing a pass; warnings do
    // not.
    if (data && problems_found() == 0) check_contrast();
    const bool display = check_display();
    check_music(data);
    // The window stays up through the sound check and is closed only if it opened.
    if (display) close_display();

    const int problems = problems_found(), warnings = warnings_found();
    if (problems > 0)
        std::printf("The show will not run: %d problem%s above.\n", problems,
                    problems == 1 ? "" : "s");
    else if (warnings > 0)
        std::printf("The show will run, with %d warning%s above.\n", warnings,
                    warnings == 1 ? "" : "s");
    else
        std::printf("The show will run.\n");
    // Warnings do not change the exit code: no problems and two warnings print "with 2 warnings
    // above" and still give 0.
    return problems > 0 ? 1 : 0;
}
