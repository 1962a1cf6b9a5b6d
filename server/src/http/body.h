#pragma once
// Strict reading of JSON request bodies: each member is named with its type;
// a missing required member, a wrong type or an unknown member becomes a field
// error, and finish() turns them into one 422 problem.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "http/problem.h"

namespace kestrim::server {

class BodyReader {
 public:
  explicit BodyReader(const Json& body, std::string prefix = "");

  std::optional<std::string> text(const std::string& name, bool required, std::size_t max_len = 500);
  std::optional<double> number(const std::string& name, bool required);
  std::optional<bool> boolean(const std::string& name, bool required);
  const Json* object(const std::string& name, bool required);
  const Json* array(const std::string& name, bool required);
  // Accepts the member without reading it (sent by clients, unused here).
  void ignore(const std::string& name);

  void error(const std::string& path, const std::string& message);
  bool failed() const { return !fields_.empty(); }
  Json take_errors();  // and the unknown-member errors
  // The problem for everything wrong so far, or nothing.
  std::optional<Problem> finish();

 private:
  const Json* member(const std::string& name, bool required);
  std::string path(const std::string& name) const;

  const Json& body_;
  std::string prefix_;
  std::vector<std::string> seen_;
  Json fields_ = Json::array();
};

inline constexpr const char* kRequiredAr = "هذا الحقل مطلوب";
inline constexpr const char* kInvalidAr = "قيمة غير صالحة — راجعها";
inline constexpr const char* kUnknownAr = "حقل غير معروف";

}  // namespace kestrim::server
