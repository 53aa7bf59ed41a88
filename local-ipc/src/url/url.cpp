/*
 * Parses URL text into a Url with the WHATWG state machine, optionally against a base, and writes
 * a Url back as text. Input is first decoded and stripped, then Parser feeds one code point at a
 * time to the handler for the current state, which fills in the result, picks the next state and
 * may move the pointer back to have text read again. The states share one buffer, so each must
 * leave it empty unless the next state expects its content. A handler that returns false abandons
 * the whole parse.
 */
#include "ipc/url/url.hpp"

#include <array>
#include <cstddef>

#include "ipc/url/code_points.hpp"
#include "ipc/url/percent_encode_sets.hpp"

namespace orvek::url {
namespace {

// Lies outside Unicode, so it cannot be mistaken for a character; the states treat the end of
// input as one more code point.
constexpr char32_t eof = 0xFFFFFFFF;

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

// "file" is special but has no default port, so default_port gives nullopt for it just as for an
// unknown scheme. Use is_special_scheme to tell them apart.
constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_ascii_tab_or_newline(char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

bool is_windows_drive_letter(std::u32string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

// The same test for stored segments. "|" can still turn up there because the path encode set
// leaves it unescaped.
bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
           (text[1] == ':' || text[1] == '|');
}

// "C:" passes and "C|" does not. The path state stores the first segment of a file URL in the ":"
// form.
bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// "C:" and "C:/x" match but "C:x" does not: the letter and its mark must be followed by a
// separator or the end of the text.
bool starts_with_windows_drive_letter(std::u32string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    const char32_t third = text[2];
    return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

// `lower` must already be lower case, since only `text` is folded.
bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(text[i])) !=
            static_cast<unsigned char>(lower[i]))
            return false;
    }
    return true;
}

// Segments are compared after escaping, which leaves "%" alone, so a typed "%2E" still counts as a
// dot.
bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
           equals_ascii_case_insensitive(segment, "%2e.") ||
           equals_ascii_case_insensitive(segment, "%2e%2e");
}

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// One run of the basic URL parser over preprocessed input.
class Parser {
  public:
    // `base` may be null and is only borrowed, so it must outlive the call to run.
    Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

    std::optional<Url> run() {
        for (;; ++pointer_) {
            if (!step(current())) return std::nullopt;
            if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
        }
        return std::move(url_);
    }

  private:
    char32_t current() const { return at(pointer_); }
    // An index outside the input gives eof, so lookahead such as at(pointer_ + 1) needs no bounds
    // check.
    char32_t at(std::ptrdiff_t i) const {
        return (i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size()))
                   ? input_[static_cast<std::size_t>(i)]
                   : eof;
    }
    std::u32string_view remaining() const {
        const auto next = static_cast<std::size_t>(pointer_ + 1);
        return next < input_.size() ? std::u32string_view(input_).substr(next)
                                    : std::u32string_view{};
    }
    std::u32string_view from_pointer() const {
        const auto here = static_cast<std::size_t>(pointer_);
        return here < input_.size() ? std::u32string_view(input_).substr(here)
                                    : std::u32string_view{};
    }
    // Reads url_.scheme, so a state must have set the scheme before this or is_separator can give
    // the right answer.
    bool special() const { return is_special_scheme(url_.scheme); }
    bool is_separator(char32_t c) const {
        return c == eof || c == U'/' || c == U'?' || c == U'#' || (special() && c == U'\\');
    }
    void back_up() { --pointer_; }
    // The next state reads the current code point again.
    void read_again_in(State next) {
        state_ = next;
        // The loop in run adds one after the step, which cancels this.
        back_up();
    }

    void start_query() {
        // An empty query is not the same as none: href writes a bare "?" for it. The fragment
        // follows the same rule.
        url_.query = std::string();
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment = std::string();
        state_ = State::fragment;
    }
    // Starts a query at "?" or a fragment at "#"; false for any other code point.
    bool start_query_or_fragment(char32_t c) {
        if (c == U'?') {
            start_query();
        } else if (c == U'#') {
            start_fragment();
        } else {
            return false;
        }
        return true;
    }

    void shorten_path() {
        auto& path = url_.path_segments;
        if (url_.scheme == "file" && path.size() == 1 &&
            is_normalized_windows_drive_letter(path[0]))
            return;
        if (!path.empty()) path.pop_back();
    }

    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    void copy_path_from_base() {
        url_.has_opaque_path = base_->has_opaque_path;
        url_.opaque_path = base_->opaque_path;
        url_.path_segments = base_->path_segments;
    }

    // A relative reference without a path of its own keeps the base's path
    // and query; true when `c` opened a query or a fragment or ended the
    // input. False when `c` begins a path of the reference instead: the
    // base's query then goes, and the caller trims the base's path.
    bool keep_base_path_and_query(char32_t c) {
        copy_path_from_base();
        // Set before the check below, so that "#" keeps the base's query while "?" replaces it
        // with a new, empty one.
        url_.query = base_->query;
        if (c == eof || start_query_or_fragment(c)) return true;
        url_.query.reset();
        return false;
    }

    bool step(char32_t c) {
        switch (state_) {
            case State::scheme_start:
                return scheme_start(c);
            case State::scheme:
                return scheme(c);
            case State::no_scheme:
                return no_scheme(c);
            case State::special_relative_or_authority:
                if (c == U'/' && at(pointer_ + 1) == U'/') {
                    state_ = State::special_authority_ignore_slashes;
                    ++pointer_;
                } else {
                    read_again_in(State::relative);
                }
                return true;
            case State::path_or_authority:
                if (c == U'/') {
                    state_ = State::authority;
                } else {
                    read_again_in(State::path);
                }
                return true;
            case State::relative:
                return relative(c);
            case State::relative_slash:
                return relative_slash(c);
            case State::special_authority_slashes:
                if (c == U'/' && at(pointer_ + 1) == U'/')
                    ++pointer_;
                else
                    back_up();
                state_ = State::special_authority_ignore_slashes;
                return true;
            case State::special_authority_ignore_slashes:
                if (c != U'/' && c != U'\\') read_again_in(State::authority);
                return true;
            case State::authority:
                return authority(c);
            case State::host:
                return host(c);
            case State::port:
                return port(c);
            case State::file:
                return file(c);
            case State::file_slash:
                return file_slash(c);
            case State::file_host:
                return file_host(c);
            case State::path_start:
                return path_start(c);
            case State::path:
                return path(c);
            case State::opaque_path:
                return opaque_path(c);
            case State::query:
                return query(c);
            case State::fragment:
                if (c != eof) append_percent_encoded(*url_.fragment, c, EncodeSet::fragment);
                return true;
        }
        return false;
    }

    bool scheme_start(char32_t c) {
        if (is_ascii_alpha(c)) {
            buffer_.push_back(ascii_lower(c));
            state_ = State::scheme;
        } else {
            read_again_in(State::no_scheme);
        }
        return true;
    }

    bool scheme(char32_t c) {
        if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
            buffer_.push_back(ascii_lower(c));
            return true;
        }
        if (c != U':') {
            buffer_.clear();
            state_ = State::no_scheme;
            // There was no scheme after all, so reading starts over: the loop turns -1 into 0. For
            // "a/b" the "a" is read here and then again as part of a relative reference.
            pointer_ = -1;
            return true;
        }
        url_.scheme = encode_utf8(buffer_);
        buffer_.clear();
        // Tested first because "file" is special too and would otherwise go to the authority
        // states.
        if (url_.scheme == "file") {
            state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            state_ = State::special_relative_or_authority;
        } else if (special()) {
            // No base of the same scheme applies here, so the text after the colon must name a
            // host.
            state_ = State::special_authority_slashes;
        } else if (at(pointer_ + 1) == U'/') {
            state_ = State::path_or_authority;
            ++pointer_;
        } else {
            url_.has_opaque_path = true;
            state_ = State::opaque_path;
        }
        return true;
    }

    bool no_scheme(char32_t c) {
        // Without a scheme a base is required. One with an opaque path, such as "mailto:a", has no
        // segments to resolve against and accepts only a fragment.
        if (base_ == nullptr || (base_->has_opaque_path && c != U'#')) return false;
        if (base_->has_opaque_path) {
            url_.scheme = base_->scheme;
            copy_path_from_base();
            url_.query = base_->query;
            start_fragment();
        } else {
            read_again_in(base_->scheme == "file" ? State::file : State::relative);
        }
        return true;
    }

    bool relative(char32_t c) {
        url_.scheme = base_->scheme;
        if (c == U'/' || (special() && c == U'\\')) {
            state_ = State::relative_slash;
            return true;
        }
        copy_authority_from_base();
        if (keep_base_path_and_query(c)) return true;
        // The reference replaces the base's last segment: "c" against "/a/b" gives "/a/c".
        shorten_path();
        read_again_in(State::path);
        return true;
    }

    bool relative_slash(char32_t c) {
        // For a special scheme a second slash of either kind means a new host, as in "//h/x".
        // After a single slash the base's authority stays, but its path is not copied.
        if (special() && (c == U'/' || c == U'\\')) {
            state_ = State::special_authority_ignore_slashes;
        } else if (c == U'/') {
            state_ = State::authority;
        } else {
            copy_authority_from_base();
            read_again_in(State::path);
        }
        return true;
    }

    // Credentials and host look alike until a delimiter arrives. Each "@" moves the buffer into
    // the credentials; at a separator, what is left is the host, which the host state reads again
    // from the input.
    bool authority(char32_t c) {
        if (c == U'@') {
            // The earlier "@" turned out to be part of the credentials, so it is put back in
            // escaped form: "a@b@h" gives the username "a%40b".
            if (at_sign_seen_) buffer_.insert(0, U"%40");
            at_sign_seen_ = true;
            for (char32_t code_point : buffer_) {
                // Only the first ":" splits username from password; later ones are escaped into
                // the password.
                if (code_point == U':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                       code_point, EncodeSet::userinfo);
            }
            buffer_.clear();
        } else if (is_separator(c)) {
            if (at_sign_seen_ && buffer_.empty()) return false;
            // The buffer holds exactly the code points read since the last "@" or the start, so
            // this distance, plus one for the loop's own step, lands on the first code point of
            // the host.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_.push_back(c);
        }
        return true;
    }

    bool set_host_from_buffer() {
        // The result depends on the scheme being special, so url_.scheme must be set by now.
        auto parsed = parse_host(buffer_, !special());
        if (!parsed) return false;
        url_.host = std::move(*parsed);
        buffer_.clear();
        return true;
    }

    bool host(char32_t c) {
        // Inside brackets a ":" belongs to the address: in "[::1]:80" only the last colon starts
        // the port.
        if (c == U':' && !inside_brackets_) {
            if (buffer_.empty()) return false;
            if (!set_host_from_buffer()) return false;
            state_ = State::port;
        } else if (is_separator(c)) {
            // The separator belongs to the path, query or fragment, so path_start must see it
            // again.
            back_up();
            // A special scheme needs a host; for others the empty text is left to parse_host to
            // judge.
            if (special() && buffer_.empty()) return false;
            if (!set_host_from_buffer()) return false;
            state_ = State::path_start;
        } else {
            if (c == U'[') inside_brackets_ = true;
            if (c == U']') inside_brackets_ = false;
            buffer_.push_back(c);
        }
        return true;
    }

    bool port(char32_t c) {
        if (is_ascii_digit(c)) {
            buffer_.push_back(c);
            return true;
        }
        if (!is_separator(c)) return false;
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char32_t digit : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(digit - U'0');
                // Checked after each digit, so the value never gets past 655359 and cannot wrap,
                // however many digits follow.
                if (value > 65535) return false;
            }
            const auto port = static_cast<std::uint16_t>(value);
            if (default_port(url_.scheme) == port)
                url_.port.reset();
            else
                url_.port = port;
            buffer_.clear();
        }
        read_again_in(State::path_start);
        return true;
    }

    bool file(char32_t c) {
        url_.scheme = "file";
        // Set even though no host was read, because href writes "//" only when there is a host
        // object.
        url_.host = Host{};
        if (c == U'/' || c == U'\\') {
            state_ = State::file_slash;
            return true;
        }
        if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (keep_base_path_and_query(c)) return true;
            // A reference that starts with a drive letter drops the whole base path, any other
            // just its last segment. Against "/C:/a/b", "x" gives "/C:/a/x" and "D|/x" gives
            // "/D:/x".
            if (!starts_with_windows_drive_letter(from_pointer()))
                shorten_path();
            else
                url_.path_segments.clear();
        }
        read_again_in(State::path);
        return true;
    }

    bool file_slash(char32_t c) {
        if (c == U'/' || c == U'\\') {
            state_ = State::file_host;
            return true;
        }
        if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            // A rooted path stays on the base's drive unless it names one itself: "/x" against
            // "/C:/a" gives "/C:/x".
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                !base_->path_segments.empty() &&
                is_normalized_windows_drive_letter(base_->path_segments[0])) {
                url_.path_segments.push_back(base_->path_segments[0]);
            }
        }
        read_again_in(State::path);
        return true;
    }

    bool file_host(char32_t c) {
        if (!(c == eof || c == U'/' || c == U'\\' || c == U'?' || c == U'#')) {
            buffer_.push_back(c);
            return true;
        }
        // The terminator is read again by the path or path_start state, which needs it to close a
        // segment or open a query.
        back_up();
        if (is_windows_drive_letter(buffer_)) {
            // Kept in the buffer: the path state reads it as the drive.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host = Host{};
            state_ = State::path_start;
        } else {
            if (!set_host_from_buffer()) return false;
            if (url_.host->kind == HostKind::domain && url_.host->text == "localhost")
                url_.host = Host{};
            state_ = State::path_start;
        }
        return true;
    }

    bool path_start(char32_t c) {
        if (special()) {
            state_ = State::path;
            if (c != U'/' && c != U'\\') back_up();
        } else if (!start_query_or_fragment(c) && c != eof) {
            state_ = State::path;
            if (c != U'/') back_up();
        }
        return true;
    }

    // Collects one segment until a slash, "?", "#" or the end closes it. Dot segments are resolved
    // at that point, so none is added to path_segments.
    bool path(char32_t c) {
        const bool slash = c == U'/' || (special() && c == U'\\');
        if (!(c == eof || slash || c == U'?' || c == U'#')) {
            // A drive letter left in the buffer by the file host state is
            // still code points; move it over first.
            flush_buffer_into_segment();
            append_percent_encoded(segment_, c, EncodeSet::path);
            return true;
        }
        flush_buffer_into_segment();
        if (is_double_dot_segment(segment_)) {
            shorten_path();
            // At the end of the path a dot segment leaves a trailing slash: "/a/b/.." and "/a/."
            // both give "/a/". Before a slash nothing is added, because another segment follows.
            if (!slash) url_.path_segments.emplace_back();
        } else if (is_single_dot_segment(segment_) && !slash) {
            url_.path_segments.emplace_back();
        } else if (!is_single_dot_segment(segment_)) {
            // Only the first segment can be a drive. Storing "C|" as "C:" lets shorten_path
            // recognise it later.
            if (url_.scheme == "file" && url_.path_segments.empty() &&
                is_windows_drive_letter(segment_)) {
                segment_[1] = ':';
            }
            url_.path_segments.push_back(std::move(segment_));
        }
        // Needed in every branch: a moved-from string has no defined content, and a dot segment
        // must not run into the next segment.
        segment_.clear();
        // Does nothing at a slash, so the path state carries on with the next segment.
        start_query_or_fragment(c);
        return true;
    }

    void flush_buffer_into_segment() {
        for (char32_t code_point : buffer_)
            append_percent_encoded(segment_, code_point, EncodeSet::path);
        buffer_.clear();
    }

    bool opaque_path(char32_t c) {
        // The text is never split into segments, so dots and slashes stay as they were written.
        if (!start_query_or_fragment(c) && c != eof) {
            append_percent_encoded(url_.opaque_path, c, EncodeSet::c0_control);
        }
        return true;
    }

    bool query(char32_t c) {
        if (c != U'#' && c != eof) {
            buffer_.push_back(c);
            return true;
        }
        // start_query has already given url_.query a value, which the loop relies on. The two sets
        // differ only in the apostrophe, escaped for special schemes alone.
        const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
        for (char32_t code_point : buffer_) append_percent_encoded(*url_.query, code_point, set);
        buffer_.clear();
        if (c == U'#') start_fragment();
        return true;
    }

    std::u32string input_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    // Unescaped code points of the part being read. A drive letter is the one content that passes
    // from one state to another, from file_host to path.
    std::u32string buffer_;
    // The path segment being built, already escaped.
    std::string segment_;
    // Signed, because backing up from the first code point makes it -1 until the loop adds one.
    std::ptrdiff_t pointer_ = 0;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

// Leading and trailing C0 controls and spaces go, and so does every tab and
// newline anywhere, before the state machine sees the input.
std::u32string preprocess(std::string_view input) {
    std::u32string points = decode_utf8(input);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && is_c0_control_or_space(points[begin])) ++begin;
    while (end > begin && is_c0_control_or_space(points[end - 1])) --end;
    std::u32string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // A line break inside the scheme goes too, so "ht\ntp:" reads as "http:".
        if (!is_ascii_tab_or_newline(points[i])) out.push_back(points[i]);
    }
    return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& special : special_schemes) {
        if (special.name == scheme) return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& special : special_schemes) {
        if (special.name == scheme) return special.port;
    }
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::hostname() const { return host ? host->serialize() : std::string(); }

// Each segment brings its own leading slash, so a last empty one yields a trailing slash: "a" and
// "" give "/a/", and an empty list gives an empty path.
std::string Url::pathname() const {
    if (has_opaque_path) return opaque_path;
    std::string out;
    for (const auto& segment : path_segments) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host->serialize();
        if (port) out += ":" + std::to_string(*port);
    } else if (!has_opaque_path && path_segments.size() > 1 && path_segments[0].empty()) {
        // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    return Parser(preprocess(input), base).run();
}

// The base is parsed on its own and so needs a scheme; if it fails, even an absolute `input` is
// refused. parsed_base stays alive until the inner call returns, as the borrowed pointer requires.
std::optional<Url> parse(std::string_view input, std::string_view base) {
    const auto parsed_base = parse(base);
    if (!parsed_base) return std::nullopt;
    return parse(input, &*parsed_base);
}

}  // namespace orvek::url
