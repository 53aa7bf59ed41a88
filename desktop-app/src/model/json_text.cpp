#include "model/json_text.hpp"

#include <exception>
#include <utility>
#include <vector>

namespace orvek {
namespace {

using json = nlohmann::json;

constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// Builds the value from the parser's events. Unlike the library's own
// builder it bounds the nesting (a deep value would overflow the stack when
// it is later copied), keeps "-0" as a floating point value and can refuse a
// repeated key.
class BoundedBuilder {
  public:
    BoundedBuilder(json& root, JsonTextOptions options) : root_(root), options_(options) {}

    const std::string& error() const { return error_; }

    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(json::number_integer_t value) {
        // The parser gives a signed integer only for text that starts with a
        // minus sign, so a zero here was written "-0".
        if (value == 0) {
            return add(json(-0.0));
        }
        return add(json(value));
    }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
        return add(json(value));
    }
    bool string(json::string_t& value) { return add(json(std::move(value))); }
    bool binary(json::binary_t& /*value*/) {
        error_ = "binary values are not JSON";
        return false;
    }

    bool start_object(std::size_t /*elements*/) { return open(json::value_t::object); }
    bool key(json::string_t& name) {
        json& object = *open_values_.back();
        if (options_.refuse_duplicate_keys && object.contains(name)) {
            error_ = "duplicate key `" + name + "`";
            return false;
        }
        // Assigning into the existing slot makes the last occurrence win.
        member_slot_ = &object[name];
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t /*elements*/) { return open(json::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& failure) {
        error_ = without_library_prefix(failure.what());
        return false;
    }

  private:
    static std::string without_library_prefix(std::string_view message) {
        // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
        if (!message.empty() && message.front() == '[') {
            const auto end = message.find("] ");
            if (end != std::string_view::npos) {
                message.remove_prefix(end + 2);
            }
        }
        return std::string(message);
    }

    // A finished scalar: true keeps the parser going.
    bool add(json&& value) {
        place(std::move(value));
        return true;
    }

    json* place(json&& value) {
        if (open_values_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_values_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_slot_ = std::move(value);
        return member_slot_;
    }

    bool open(json::value_t kind) {
        if (open_values_.size() >= max_json_depth) {
            error_ = "JSON nesting deeper than 127 levels";
            return false;
        }
        open_values_.push_back(place(json(kind)));
        return true;
    }

    bool close() {
        open_values_.pop_back();
        return true;
    }

    json& root_;
    JsonTextOptions options_;
    std::vector<json*> open_values_;
    json* member_slot_ = nullptr;
    std::string error_;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text,
                                                           JsonTextOptions options) {
    if (text.starts_with(utf8_byte_order_mark)) {
        return std::unexpected("byte order mark before the JSON value");
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::unexpected("NUL byte in JSON text");
    }
    json root;
    BoundedBuilder builder(root, options);
    try {
        const bool complete = json::sax_parse(text.begin(), text.end(), &builder,
                                              json::input_format_t::json, /*strict=*/true,
                                              /*ignore_comments=*/false);
        if (!complete) {
            return std::unexpected(builder.error().empty() ? std::string("invalid JSON text")
                                                           : builder.error());
        }
    } catch (const std::exception& failure) {
        return std::unexpected(std::string("invalid JSON text: ") + failure.what());
    }
    return root;
}

}  // namespace orvek
