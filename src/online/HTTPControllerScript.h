#pragma once
// The client of the score web service: one routine per call, each sending one request and handing
// the reply body (or nothing, on failure) to its callback.
#include "engine/Bound.h"
#include "engine/PerEngine.h"
#include "engine/Routine.h"

#include <cstdint>
#include <optional>
#include <string>

class HTTPControllerScript {
  public:
    // Receives the reply body, or nullopt when the request failed.
    using Result = eng::Bound<void(std::optional<std::string>)>;
    // Receives the HTTP status and the reply body (any status), or 0 and nullopt when no reply came.
    using ReplyResult = eng::Bound<void(long status, std::optional<std::string> body)>;

    // The engine's client settings.
    static eng::PerEngine<std::string> urlRequest; // base address, no trailing slash
    static eng::PerEngine<std::string> deviceID;
    static eng::PerEngine<std::string> gameID;
    static eng::PerEngine<std::string> modeID;
    static eng::PerEngine<std::string> modeNightID;
    static eng::PerEngine<int32_t> _idOS;

    // Fills the settings once per run (later calls change nothing).
    static void SetUrl();

    static eng::Routine getTopScore(int32_t score, std::string _name, int32_t localModeID, Result result);
    static eng::Routine SubmitScore(int32_t score, std::string _name, int32_t localModeID, Result result);
    static eng::Routine GetRank(int32_t score, std::string _name, int32_t localModeID, Result result);
    static eng::Routine ChangeName(std::string name, int32_t localModeId, Result result);
    static eng::Routine GetAdsConfig(Result result);
    static eng::Routine GetAdsConfigNew(Result result);
    static eng::Routine GetAdsRate(Result result);
    static eng::Routine GetListBanner(Result result);
    static eng::Routine LogViewBanner(int32_t _typeAction, std::string _idGame);
    // POSTs a won level's replay (JSON) to the replay endpoint, hashed over the body.
    static eng::Routine SubmitReplay(std::string body, ReplyResult result);

    // The name as it goes into a request field: UTF-8 bytes, space as "+", the rest as the table says.
    static std::string EscapeName(std::string_view name);
    // The base address as configured, without trailing slashes.
    static std::string NormaliseBase(std::string base);
    // The request hash of a score (32 lowercase hexadecimal digits).
    static std::string ScoreHash(int32_t score);
    // The request hash of a body: MD5 of the hash key followed by the body (32 lowercase hex digits).
    static std::string BodyHash(std::string_view body);
};
