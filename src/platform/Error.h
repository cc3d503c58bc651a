#pragma once

#include <QString>
#include <cstdint>

// What went wrong, with where its number comes from: a Linux errno value, or one of the
// documented codes that the tools compare against (2, 31, 50, 67, 87, 121, 1202, 2250,
// 11010, ...). The two number spaces overlap (errno 5 is not code 5), so a number never
// travels without its domain.
class Error {
  public:
    enum class Domain { None, System, Documented };

    Error() = default;  // no error
    static Error System(int errnoValue);
    static Error Documented(uint32_t code);
    static Error LastSystemError();  // errno now

    explicit operator bool() const { return domain_ != Domain::None; }
    Domain domain() const { return domain_; }
    int code() const { return code_; }
    bool Is(uint32_t documentedCode) const {
        return domain_ == Domain::Documented && uint32_t(code_) == documentedCode;
    }
    bool operator==(const Error&) const = default;

    // System: strerror's text; Documented: its documented text; no error: empty.
    QString Text() const;

  private:
    Error(Domain domain, int code) : domain_(domain), code_(code) {}

    Domain domain_ = Domain::None;
    int code_ = 0;
};

// A message box (no caption, error icon, OK) with error.Text(); with a prefix the text
// reads prefix + "error\n" + text. User-interface thread only.
void ShowSystemError(const Error& error, const QString& prefix = {});
