/*
 * Checks that typed tables saved as cache files load back equal, and that a file which cannot be
 * used counts as no cache. The tests save under a bare file name, which lands in the fixture's
 * fresh data folder, then load it again or first overwrite it with damaged bytes. The fixture's
 * warning list is the second result they watch: a file that was never saved stays silent, while an
 * unusable one logs exactly one line. The codec test needs neither folder nor store and calls the
 * codecs directly.
 */
#include "ads/AdsCacheCodec.h"
#include "storage/CacheUtil.h"

#include "StorageFixture.h"

#include <fstream>
#include <iterator>

namespace {

using ShowRateTable = std::map<AdsNameSpace, int32_t>;
using IdTable = std::map<AdsType, std::map<AdsIDType, std::string>>;

namespace fs = std::filesystem;

const ShowRateTable kRates = {{AdsNameSpace::EndGame, 100}, {AdsNameSpace::HomeBack, 35}, {AdsNameSpace::None, 0}};
// The network with an empty inner map must survive the round trip too, since the loaded table is
// compared as a whole.
const IdTable kIds = {
    {AdsType::AdsAdmob, {{AdsIDType::Banner, "banner-1"}, {AdsIDType::Inter, "inter-1"}, {AdsIDType::Reward, ""}}},
    {AdsType::AdsFAN, {{AdsIDType::Inter, "fan-inter"}}},
    {AdsType::AdsApplovin, {}},
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream closes at the end of the statement, so the bytes are on file before the
// next load. An existing file is replaced, not appended to.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
std::string cbor(const nlohmann::json& j) {
    auto v = nlohmann::json::to_cbor(j);
    return std::string(v.begin(), v.end());
}

using CacheUtilTest = StorageTest;

TEST_F(CacheUtilTest, BothAdsTablesRoundTripInsideTheDataFolder) {
    ASSERT_TRUE(CacheUtil<ShowRateTable>::Save(kRates, "AdsConfigShowRate.dat"));
    ASSERT_TRUE(CacheUtil<IdTable>::Save(kIds, "AdsConfigIDAds.dat"));
    EXPECT_EQ(CacheUtil<ShowRateTable>::Load("AdsConfigShowRate.dat"), kRates);
    EXPECT_EQ(CacheUtil<IdTable>::Load("AdsConfigIDAds.dat"), kIds);
    EXPECT_EQ(CacheUtil<IdTable>::Load("AdsConfigIDAds.dat")->at(AdsType::AdsAdmob).at(AdsIDType::Reward), "");

    // Inside the folder, never beside it; no temporary file is left behind.
    EXPECT_TRUE(fs::exists(dir / "AdsConfigIDAds.dat"));
    // The folder and file names joined without a separator, which is where a save that merely
    // glued the two strings together would land.
    EXPECT_FALSE(fs::exists(dir.parent_path() / (dir.filename().string() + "AdsConfigIDAds.dat")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3); // two caches and the preference store

    // A save replaces the whole value.
    ASSERT_TRUE(CacheUtil<ShowRateTable>::Save({{AdsNameSpace::Gift, 7}}, "AdsConfigShowRate.dat"));
    EXPECT_EQ(CacheUtil<ShowRateTable>::Load("AdsConfigShowRate.dat"), (ShowRateTable{{AdsNameSpace::Gift, 7}}));
    // An empty table is still a cache: loading it gives an empty map, whereas a file never saved
    // gives nullopt.
    ASSERT_TRUE(CacheUtil<ShowRateTable>::Save({}, "AdsConfigShowRate.dat"));
    EXPECT_EQ(CacheUtil<ShowRateTable>::Load("AdsConfigShowRate.dat"), ShowRateTable{});
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CacheUtilTest, NeverSavedIsNoCacheWithoutAWarning) {
    EXPECT_EQ(CacheUtil<IdTable>::Load("AdsConfigIDAds.dat"), std::nullopt);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CacheUtilTest, UnusableFilesCountAsNoCache) {
    ASSERT_TRUE(CacheUtil<IdTable>::Save(kIds, "good.dat"));
    const std::string good = readFile(dir / "good.dat");
    std::string flipped = good;
    // XOR with a nonzero value changes every third byte, starting with the first, and keeps the
    // length, so this case differs from the truncated ones.
    for (size_t i = 0; i < flipped.size(); i += 3) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    // The genuine type name lets the hand-made documents match the requested table, so the refusal
    // has to come from their value.
    const std::string idName = cache::Codec<IdTable>::name();
    // The hand-made values write a map as an array of key and value pairs: 99 stands where a
    // network belongs and 5 where an id's text belongs. In the last case 0x81 is CBOR's header for
    // a one-item array, so 100000 arrays nest around a single zero.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 5)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"corrupt", flipped},
        {"garbage", "definitely not CBOR \xff\xfe"},
        {"trailing bytes", good + "x"},
        {"another type", cbor({{"type", cache::Codec<ShowRateTable>::name()}, {"value", nlohmann::json::array()}})},
        {"no type", cbor({{"value", nlohmann::json::array()}})},
        {"not a document", cbor(nlohmann::json::array({1, 2}))},
        {"network out of range", cbor({{"type", idName}, {"value", {{99, nlohmann::json::array()}}}})},
        {"id not a text", cbor({{"type", idName}, {"value", {{0, {{1, 5}}}}}})},
        {"pair of three", cbor({{"type", idName}, {"value", {{0, nlohmann::json::array(), 1}}}})},
        {"deep nesting", std::string(100000, '\x81') + '\x00'},
    };
    for (const auto& [what, bytes] : cases) {
        // Cleared for each case, so the count below covers this file's load alone.
        warnings.clear();
        writeFile(dir / "AdsConfigIDAds.dat", bytes);
        EXPECT_EQ(CacheUtil<IdTable>::Load("AdsConfigIDAds.dat"), std::nullopt) << what;
        EXPECT_EQ(warnings.size(), 1u) << what;
        EXPECT_TRUE(readFile(dir / "AdsConfigIDAds.dat") == bytes) << what << ": the file is left as it is";
    }
    // LoadFromBinary leaves the caller's value alone when it refuses a file.
    ShowRateTable rates = kRates;
    // The file itself is intact but holds the id table, so it is refused for its type. This call
    // takes a full path, unlike Load.
    EXPECT_FALSE(CacheUtil<ShowRateTable>::LoadFromBinary((dir / "good.dat").string(), rates));
    EXPECT_EQ(rates, kRates);
}

TEST_F(CacheUtilTest, AFailedSaveLeavesNoTemporaryFile) {
    fs::create_directory(dir / "AdsConfigShowRate.dat"); // nothing can be renamed over a folder
    EXPECT_FALSE(CacheUtil<ShowRateTable>::Save(kRates, "AdsConfigShowRate.dat"));
    EXPECT_EQ(warnings.size(), 1u);
    // The parent folder does not exist, so here the file cannot even be created, while the save
    // above fails on a name taken by a folder.
    EXPECT_FALSE(CacheUtil<ShowRateTable>::SaveBinary(kRates, (dir / "missing" / "x.dat").string()));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    // The failed save must not have removed or replaced what stood at the target.
    EXPECT_TRUE(fs::is_directory(dir / "AdsConfigShowRate.dat"));
}

// A file saved under a different type name is refused on load, so changing one of these strings
// makes existing caches of that table count as no cache.
TEST(CacheCodec, TypeNamesTellTablesApart) {
    EXPECT_EQ(cache::Codec<ShowRateTable>::name(), "map<AdsNameSpace,int32>");
    EXPECT_EQ(cache::Codec<IdTable>::name(), "map<AdsType,map<AdsIDType,string>>");
    // Integers out of the field's range are refused rather than wrapped.
    int32_t i = 0;
    // The largest int32 is 2147483647; wrapping 3000000000 would give -1294967296. A fraction such
    // as 2.5 is refused as well, not rounded.
    EXPECT_FALSE(cache::Codec<int32_t>::decode(nlohmann::json(3000000000LL), i));
    EXPECT_FALSE(cache::Codec<int32_t>::decode(nlohmann::json(2.5), i));
    EXPECT_TRUE(cache::Codec<int32_t>::decode(nlohmann::json(-7), i));
    EXPECT_EQ(i, -7);
}

} // namespace
