/*
 * Turns CBOR bytes into a JSON document by passing the reader's events through a depth counter
 * into nlohmann's DOM builder. A false from an event stops the parse, and whatever was built by
 * then is dropped for a discarded value, so callers have one state to test for.
 */
#include "storage/CacheUtil.h"

namespace cache {
namespace {

using json = nlohmann::json;

// Builds the document like nlohmann's own DOM parser, but refuses nesting deeper than kMaxDepth
// before the reader recurses into it.
class BoundedSax {
  public:
    // The builder keeps a reference to root, which must outlive this object.
    explicit BoundedSax(json& root) : dom_(root, false) {}
    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    // Objects and arrays share one count, raised before the builder hears of the container: with
    // kMaxDepth at 32, the 33rd nested level stops the parse.
    bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && dom_.start_object(n); }
    bool key(json::string_t& v) { return dom_.key(v); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    size_t depth_ = 0;
};

} // namespace

json parseDocument(const std::vector<unsigned char>& bytes) {
    json root;
    BoundedSax sax(root);
    bool ok = false;
    try {
        // The final true means strict: bytes left over after the document make it fail.
        ok = json::sax_parse(bytes.begin(), bytes.end(), &sax, json::input_format_t::cbor, true);
    } catch (const std::exception&) {
        ok = false; // sizes beyond what memory can hold, and the like
    }
    return ok ? root : json(json::value_t::discarded);
}

} // namespace cache
