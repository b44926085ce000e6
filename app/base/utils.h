#pragma once
// Path and formatting helpers shared by every layer.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/base/json.h"

namespace utils {

// Folder holding the running executable.
std::string app_dir();
// Tests and benchmarks: take dir as the program folder (core/, runtime/, defaults.json), so
// that they never write beside a real build's executable. Empty restores the real one.
void set_app_dir_for_tests(const std::string& dir);
// Folder of the shipped files (core/, assets/, defaults.json): app_dir() when portable,
// <prefix>/lib/quillvane when installed (app_paths.h).
std::string private_dir();
// Per-user data folder, created on every call (private to the user when installed): portable
// $APPDATA/Quillvane (the home folder when APPDATA is unset; on Windows the roaming
// application data folder), installed
// $XDG_CONFIG_HOME/quillvane, which adopts an existing portable one once. Throws
// std::runtime_error when it cannot be created.
std::string data_dir();
// data_dir()'s path without creating it, for readers: a user who never ran the client keeps no
// folder of ours. An existing portable folder is adopted as by data_dir().
std::string data_dir_path();
// Folder of client.log: data_dir() when portable, $XDG_STATE_HOME/quillvane when installed.
std::string log_dir();

std::string human_bytes(const Json& value);
std::string human_speed(const Json& bytes_per_second);
std::string fmt_time(const Json& unix_seconds);
long long days_left(const Json& expiry_unix_seconds);
long long disguise_delay(const Json& measured_ms);
std::string join_url(const std::string& base, const std::string& path);

// Reads a record field as a whole number or text the way the panel's records are read:
// numbers (cut toward zero), integer texts and booleans count; everything else (absent, a text
// with a decimal point) is 0.
long long as_int(const Json& value, long long fallback = 0);
// Strict variant: true only when the value is an integer or an integer text.
bool to_int(const Json& value, long long& out);
// A field as text: strings as they are, numbers printed, null and absent empty.
std::string as_text(const Json& value);
// obj[key] when obj is an object holding key, else null.
const Json& field(const Json& obj, const std::string& key);

// The one clock: Unix seconds with fraction. Tests pin it.
double now();
void pin_now(double unix_seconds);
void unpin_now();

// True when text is valid UTF-8 without control bytes (tab, CR and LF allowed; DEL is one).
// Otherwise *bad_offset, when given, is the offset of the first offending byte.
bool is_clean_text(std::string_view text, std::size_t* bad_offset = nullptr);

// Replaces bytes that are not valid UTF-8 so the text can always be dumped as JSON or logged.
std::string valid_utf8(const std::string& text, const std::string& replacement = "\xEF\xBF\xBD");

}  // namespace utils
