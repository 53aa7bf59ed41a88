/*
 * Turns the members of a request into one operation. The `op` member, a name or a number, selects
 * a payload reader from a table built from the operation variant, and that reader then receives
 * the other members. Selection and reading are separate passes, so `op` may stand anywhere among
 * the members.
 */
#include "model/operation.hpp"

#include <array>
#include <vector>

#include "model/json_read.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

using OperationRead = std::expected<Operation, std::string>;

// One instance exists per operation type, and its payload kind picks the branch at compile time. A
// refusal from the fields or the body is passed on unchanged.
template <operations::OperationRecord Op>
OperationRead read_payload(JsonMembers kept) {
    // The members are not looked at here, so extra ones beside a unit operation cause no refusal.
    if constexpr (Op::payload == OperationPayload::Unit) {
        return Operation(Op{});
    } else if constexpr (Op::payload == OperationPayload::Fields) {
        // Static because the span handed to read_members only borrows the rules.
        static constexpr auto rules = Op::fields();
        auto operation =
            read_members<Op>(kept, std::span<const FieldRule<Op>>(rules), UnknownKeys::PassOver);
        if (!operation) return std::unexpected(std::move(operation.error()));
        return Operation(std::move(*operation));
    } else {
        auto body = Op::read_body(kept);
        if (!body) return std::unexpected(std::move(body.error()));
        return Operation(Op{std::move(*body)});
    }
}

using PayloadReader = OperationRead (*)(JsonMembers);

// The payload readers in the enumeration's order, so that the tag's number
// and the position of its name both find the operation's reader.
template <class Variant>
struct PayloadReaders;
// Unpacks the variant's alternatives into one function pointer each, in declaration order.
// Reordering the variant therefore changes which number selects which operation, and the wire
// names must be reordered with it.
template <class... Ops>
struct PayloadReaders<std::variant<Ops...>> {
    static constexpr std::array<PayloadReader, sizeof...(Ops)> readers{&read_payload<Ops>...};
};
constexpr const auto& payload_readers = PayloadReaders<OperationVariant>::readers;

// Built on the first call and kept; a count of 3 would give "variant index 0 <= i < 3".
const std::string& number_range() {
    static const std::string range = "variant index 0 <= i < " + std::to_string(operation_count);
    return range;
}

// The tag's value names an operation: a wire name, or the operation's number.
std::expected<PayloadReader, std::string> resolve_tag(const json& tag) {
    if (tag.is_string()) {
        const auto& text = tag.get_ref<const json::string_t&>();
        // The match is exact, case included, and the index found is used directly in the reader
        // table, so both tables must have equal length and order.
        for (std::size_t i = 0; i < operation_wire_names.size(); ++i) {
            if (operation_wire_names[i] == text) return payload_readers[i];
        }
        return std::unexpected(unknown_variant(text, operation_wire_names));
    }
    // The signed number is fetched only when the storage is not unsigned. A negative tag fails
    // this test and is refused as a wrong type, while a number that is too large is refused as a
    // wrong value.
    const bool non_negative_integer =
        tag.is_number_unsigned() ||
        (tag.is_number_integer() && tag.get_ref<const json::number_integer_t&>() >= 0);
    if (non_negative_integer) {
        const auto number = read_u64(tag);
        // The bound is checked on the 64-bit number, before it is narrowed to an index.
        if (number && *number < payload_readers.size()) {
            return payload_readers[static_cast<std::size_t>(*number)];
        }
        return std::unexpected(invalid_value(tag, number_range()));
    }
    return std::unexpected(invalid_type(tag, "variant identifier"));
}

}  // namespace

std::expected<Operation, std::string> read_operation(JsonMembers leftover) {
    std::optional<PayloadReader> reader;
    std::vector<JsonMember> kept;
    kept.reserve(leftover.size());
    for (const auto& member : leftover) {
        if (member.key != "op") {
            kept.push_back(member);
            continue;
        }
        // A bad tag refuses at once, before the payload is read. If `op` occurs more than once and
        // each one resolves, the last decides.
        auto resolved = resolve_tag(*member.value);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        reader = *resolved;
    }
    if (!reader) {
        return std::unexpected(missing_field("op"));
    }
    // Called only after the loop, once all the other members are collected in their original
    // order.
    return (*reader)(kept);
}

}  // namespace orvek
