#pragma once
// List arguments shared by the list paths: a page (page, page_size) or a
// cursor (limit, cursor) window, and the LIKE pattern of a search text.

#include <expected>
#include <string>

#include "http/http_app.h"

namespace kestrim::server {

struct ListWindow {
  bool cursor_mode = false;
  int limit = 20;     // rows wanted
  int offset = 0;
  PageArgs page;      // page mode
};

// Cursor mode when `limit` or `cursor` is given, else page mode.
std::expected<ListWindow, Problem> list_window(const Ctx& c, int max_limit = 200);
// The answer of one window; `total` is used in page mode only.
Json list_answer(Json rows, std::int64_t total, const ListWindow& w);
// "%text%" with LIKE's wildcards escaped (used with ESCAPE '\').
std::string like_pattern(const std::string& text);

}  // namespace kestrim::server
