// make-show: the show's pages as plain text, each under the heading shown
// with it, for readers who cannot see the screen and for copying. Pages
// are two blank lines apart; inside one, never more than one.
#include <string>

#include "show.h"

namespace {

std::string trim_right(const std::string &line) {
    const size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

} // namespace

std::string show_pages_text(const Show &show) {
    std::string out = show.title + "\n" + std::string(show.title.size(), '=') + "\n";
    std::string heading;
    int counting = -1; // the page counted down line by line, written at its first
    for (const std::vector<ShowStep> *list : {&show.credits, &show.loop}) {
        for (const ShowStep &s : *list) {
            const int action = s.step.action;
            int value = s.step.value;
            if (action == STEP_ADD_HEADING) heading = s.text;
            if (action == STEP_FADE_HEADING || action == STEP_ALL_LEAVE) heading.clear();
            if (action == STEP_ADD && s.page >= 0) {
                if (s.page == counting) continue;
                counting = value = s.page;
            } else if (action != STEP_PAGE) {
                continue;
            }
            if (value < 0 || value >= static_cast<int>(show.pages.size())) continue;
            out += "\n\n";
            if (!heading.empty()) out += heading + "\n" + std::string(heading.size(), '-') + "\n";
            std::vector<std::string> lines;
            for (const std::string &line : show.pages[value].lines)
                lines.push_back(trim_right(line));
            while (!lines.empty() && lines.back().empty()) lines.pop_back();
            while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
            for (size_t i = 0; i < lines.size(); i++)
                if (!(lines[i].empty() && i > 0 && lines[i - 1].empty())) out += lines[i] + "\n";
        }
    }
    return out;
}
