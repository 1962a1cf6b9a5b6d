#include "http/list_query.h"

#include <algorithm>

#include "http/body.h"
#include "core/crypto.h"

namespace kestrim::server {

namespace {

bool digits(const std::string& v) {
  return !v.empty() && v.size() <= 6 && std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

std::expected<ListWindow, Problem> list_window(const Ctx& c, int max_limit) {
  ListWindow w;
  auto limit = c.query("limit");
  auto cursor = c.query("cursor");
  if ((limit && !limit->empty()) || (cursor && !cursor->empty())) {
    w.cursor_mode = true;
    Problem bad = invalid_body(Json::array());
    if (limit && !limit->empty()) {
      if (!digits(*limit) || std::stoi(*limit) < 1 || std::stoi(*limit) > max_limit) bad.field("limit", kInvalidAr);
      else w.limit = std::stoi(*limit);
    }
    if (cursor && !cursor->empty()) {
      // The cursor is the offset of the next row, opaque to clients.
      auto decoded = base64url_decode(*cursor);
      if (!decoded || !digits(*decoded)) bad.field("cursor", kInvalidAr);
      else w.offset = std::stoi(*decoded);
    }
    if (!bad.fields.empty()) return std::unexpected(bad);
    return w;
  }
  auto page = page_args(c);
  if (!page) return std::unexpected(page.error());
  w.page = *page;
  w.limit = page->page_size;
  w.offset = (page->page - 1) * page->page_size;
  return w;
}

Json list_answer(Json rows, std::int64_t total, const ListWindow& w) {
  if (!w.cursor_mode) return page_answer(std::move(rows), total, w.page);
  // One row beyond the window was read to learn whether another page exists.
  Json next = nullptr;
  if (static_cast<int>(rows.size()) > w.limit) {
    rows.erase(rows.begin() + w.limit, rows.end());
    next = base64url_encode(std::to_string(w.offset + w.limit));
  }
  // Cursor lists also carry their rows as `data`, the name some screens read.
  return Json{{"rows", rows}, {"data", rows}, {"next_cursor", next}};
}

std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  out.push_back('%');
  return out;
}

}  // namespace kestrim::server
