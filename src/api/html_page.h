// The self-contained pages: a template with its script, data, ECharts, style and title put in.
#pragma once

#include <string>
#include <string_view>

namespace albedra {

// Replaces the one marker in page by text; a template without it is a fault of the build
// (std::logic_error naming `what`, e.g. "report template").
void fill_marker(std::string& page, std::string_view marker, std::string_view text, std::string_view what);

// Text safe inside <script>: no "</" that could end it.
std::string script_safe(std::string_view s);

std::string html_escape(std::string_view s);

#if ALBEDRA_HTML
// The page of template `tmpl` with `script` and the JSON `data` inlined beside ECharts and the
// report's style, and the escaped `title` followed by `suffix` as its title.
std::string assemble_page(std::string_view tmpl, std::string_view what, std::string_view script,
                          std::string_view data, std::string_view title, std::string_view suffix);
#endif

}  // namespace albedra
