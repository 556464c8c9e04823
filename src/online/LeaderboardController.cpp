/*
 * Runs the leaderboard popup from opening to filled rows: onEnable settles the player's name,
 * clears the old rows and calls LoadData, whose reply reaches ReadData. There parseBoard turns the
 * body into BoardRow values, which are written into _listItems. A row object is created from the
 * template when its slot is first needed and reused on later openings. BtnClick(1) shrinks the
 * border and closes, while BtnClick(0) swaps this popup for the name popup.
 */
#include "LeaderboardController.h"

#include "HTTPControllerScript.h"
#include "OnlineStorage.h"
#include "core/ModalPopups.h"
#include "engine/Engine.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Tween.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

QUIVER_COMPONENT(LeaderboardController)

namespace {

// One entry of the reply; a field that is missing or of the wrong type keeps its default or an
// empty value, and the row still counts.
struct BoardRow {
    int stt = 0;
    std::string name, scoreText;
    std::optional<int> score; // the score as an integer, when it reads as one
    bool me = false;
};

// Accepts 12, 12.9 (cut to 12) and "12". Text must be a number up to its last character, so "12a"
// and " 12" give nullopt, as does a number beyond int such as 3000000000.
std::optional<int> readInt(const nlohmann::json& v) {
    if (v.is_number_integer()) {
        auto n = v.get<long long>();
        if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int>(n);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Tested before the cast, because converting a double that does not fit into int is
        // undefined behaviour.
        if (d >= INT32_MIN && d <= INT32_MAX) return static_cast<int>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        int n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && p == s.data() + s.size()) return n;
    }
    return std::nullopt;
}

// The reply with its first and next-to-last characters dropped, read as one JSON object whose
// "data" is an array; what follows the object is ignored. nullopt when it is anything else.
std::optional<std::vector<BoardRow>> parseBoard(const std::string& body) {
    // With three characters or more, substr(1) leaves at least two, so size() - 2 below cannot
    // wrap around.
    if (body.size() < 3) return std::nullopt;
    std::string s = body.substr(1);
    // For example ({"data":[]}); becomes {"data":[]}; here. Reading from a stream stops after the
    // first complete value, so the last character left behind does no harm, whereas json::parse
    // would reject it.
    s.erase(s.size() - 2, 1);
    nlohmann::json root;
    std::istringstream in(s);
    try {
        in >> root;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    auto data = root.find("data");
    if (data == root.end() || !data->is_array()) return std::nullopt;
    std::vector<BoardRow> rows;
    for (auto& e : *data) {
        // The cap also keeps the index in ReadData within _listItems.
        if (rows.size() == LeaderboardController::kRows) break; // the table has room for 11
        // One entry that is not an object rejects the whole reply, not just its own row.
        if (!e.is_object()) return std::nullopt;
        BoardRow r;
        if (auto it = e.find("stt"); it != e.end()) r.stt = readInt(*it).value_or(0);
        if (auto it = e.find("name"); it != e.end() && it->is_string()) r.name = it->get<std::string>();
        if (auto it = e.find("score"); it != e.end()) {
            // The text is shown as the service wrote it: "1,200" is displayed, although readInt
            // finds no integer in it and it cannot become the best score.
            r.scoreText = it->is_string() ? it->get<std::string>() : it->is_number() ? it->dump() : "";
            r.score = readInt(*it);
        }
        if (auto it = e.find("me"); it != e.end() && it->is_boolean()) r.me = it->get<bool>();
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

void LeaderboardController::setStatus(const std::string& text) {
    if (_txtLoading) _txtLoading->setText(text);
    online::logStatus("Leaderboard", text);
}

void LeaderboardController::awake() { core::ModalPopups::add(this); }

void LeaderboardController::Open() { gameObject().setActive(true); }

void LeaderboardController::onEnable() {
    // The two popups take turns: BtnClick(0) switches the name popup on, and opening the board
    // switches it off.
    if (_changeNamePopup) _changeNamePopup->setActive(false);
    if (_myBorder) {
        _myBorder->transform().setLocalScale({0.5f, 0.5f});
        eng::Tween::scaleTo(_myBorder.get(), {1, 1}, 0.3f, eng::Ease::BackOut);
    }
    _myName = eng::PrefsStore::global().getString("USER_NAME", "Guest");
    // A name this long may be the encrypted form. It has to be decoded before LoadData, which
    // sends _myName; when decoding fails, the name is sent as it is.
    if (online::nameLength(_myName) > 15) {
        if (auto plain = online::decodeLongName(_myName)) {
            _myName = *plain;
            online::setPref("USER_NAME", _myName);
        }
    }
    _myScore = 0;
    setStatus("Loading data...");
    // Rows from an earlier opening would otherwise stay visible while loading, after an error, or
    // below a shorter new board.
    for (auto& row : _listItems)
        if (row) row->Clear();
    LoadData();
}

void LeaderboardController::update() {
    if (eng::Input::keyDown("Escape")) BtnClick(1);
}

void LeaderboardController::LoadData() {
    modeID = std::stoi("35");
    // The request runs on this popup: closing it abandons the request and its callback.
    startRoutine(HTTPControllerScript::SubmitScore(
        0, _myName, modeID, {this, [this](std::optional<std::string> data) { ReadData(std::move(data)); }}));
}

void LeaderboardController::ReadData(std::optional<std::string> data) {
    if (!data || data->empty()) return setStatus("Data error!");
    auto rows = parseBoard(*data);
    if (!rows) return setStatus("Data error!");
    setStatus("");
    for (size_t i = 0; i < rows->size(); ++i) {
        const BoardRow& r = (*rows)[i];
        // A zero or unreadable score leaves the kept best score alone; LoadData itself submits 0.
        if (r.me && r.score && *r.score != 0) online::setPref("BEST_SCORE", std::to_string(*r.score));
        // Creates the row for a slot that has none yet. Without a template the slot is skipped,
        // but the best score above is still stored.
        if (!_listItems[i]) {
            eng::GameObject* o = _itemPrefabs ? eng::instantiate(_itemPrefabs, {}, 0, parentItem.get()) : nullptr;
            if (!o) continue;
            o->transform().setLocalScale({1, 1});
            _tempgameObject.reset(o);
            _listItems[i].reset(o->getComponent<ItemLeaderboard>());
            if (!_listItems[i]) continue;
            _listItems[i]->SetIndex(static_cast<int>(i));
        }
        _listItems[i]->SetData(r.stt, r.name, r.scoreText, r.me);
    }
}

void LeaderboardController::BtnClick(int id) {
    if (id == 1) {
        if (!_myBorder) return DeactivePopup();
        // Deactivation waits for the tween, since an object switched off at once would not show
        // the shrinking.
        eng::Tween::scaleTo(_myBorder.get(), {0.3f, 0.3f}, 0.3f, eng::Ease::BackInOut)
            .onComplete(eng::Bound<void()>(this, [this] { DeactivePopup(); }));
    } else if (id == 0) {
        if (_changeNamePopup) _changeNamePopup->setActive(true);
        // This also abandons a board request still waiting for its reply; coming back runs
        // onEnable, which sends a new one.
        gameObject().setActive(false);
    }
}

void LeaderboardController::DeactivePopup() { gameObject().setActive(false); }
