#pragma once

// Who makes Zeptora, as the About box names it.
namespace zeptora::Maker {

inline constexpr const char* Email = "zeptora@example.org";
inline constexpr const char* WebSite = "https://zeptora.example.org";

} // namespace zeptora::Maker
