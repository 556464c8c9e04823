/*
 * Fills the promotion records field by field, overwriting whatever they held: a missing or null
 * key yields an unset optional or an empty list.
 */
#include "CrossPromoRecords.h"

namespace {
template <class T>
void optionalField(const nlohmann::json& j, const char* key, std::optional<T>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        out.reset();
    else
        out = it->get<T>();
}
// A missing key, null and [] all end as an empty list, so the caller cannot tell them apart.
template <class T>
void listField(const nlohmann::json& j, const char* key, std::vector<T>& out) {
    auto it = j.find(key);
    out = it == j.end() || it->is_null() ? std::vector<T>{} : it->get<std::vector<T>>();
}
} // namespace

void from_json(const nlohmann::json& j, IconPromo& r) {
    listField(j, "PlayLinks", r.PlayLinks);
    listField(j, "IconLinks", r.IconLinks);
}

void from_json(const nlohmann::json& j, parseJSON& r) {
    optionalField(j, "title", r.title);
    optionalField(j, "id", r.id);
    optionalField(j, "but_title", r.but_title);
    optionalField(j, "but_image", r.but_image);
}
