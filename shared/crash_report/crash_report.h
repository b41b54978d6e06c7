#pragma once
// Crash report text: the report layout, the panic message and the sanitising that takes user
// names, home folders, build-machine prefixes and session secrets out of a report before it
// leaves the machine. Matching works on UTF-8 code points; nothing here allocates a regex.
#include <exception>
#include <string>
#include <string_view>

namespace shared::crash_report {

// The source tree's top folder as it appears in file names (the build maps the tree to it).
inline constexpr std::string_view kWorkspaceMarker = "zorvy_vemu/";

// What the current process redacts besides the fixed patterns.
struct Redactions {
  std::string home;           // $HOME; used only when it lies outside /home
  std::string session_token;  // the signed-in session's token, empty when none
};

// $HOME from the environment seam and the registered session token.
Redactions current_redactions();

// True when the text is empty or only Unicode white space.
bool is_blank(std::string_view text);

// Registers the session token to redact (empty: none). Safe from any thread.
void set_session_token(std::string token);

// The panic's text: a Panic's or any exception's what(), a thrown string or literal as it is,
// else "<non-string panic payload>".
std::string panic_message(const std::exception_ptr& payload);

// "Panic: {}\nLocation: {}\nThread: {}\nClient: v{} ({})\n\n{}" and nothing else.
std::string format_panic_report(std::string_view message, std::string_view location, std::string_view thread,
                                std::string_view version, std::string_view platform, std::string_view backtrace);

std::string sanitize_line(std::string_view line, const Redactions& r);
std::string sanitize_line(std::string_view line);
std::string sanitize_location(std::string_view location, const Redactions& r);
std::string sanitize_location(std::string_view location);
// Every line sanitised; CR before LF dropped; a final LF kept only when the input had one.
std::string sanitize_backtrace(std::string_view text, const Redactions& r);
std::string sanitize_backtrace(std::string_view text);

}  // namespace shared::crash_report
