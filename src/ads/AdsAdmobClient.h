#pragma once
// The Admob client, on the mobile-ads SDK.
#include "AdsMobileClient.h"

class AdsAdmobClient : public AdsMobileClient {
  public:
    AdsAdmobClient() : AdsMobileClient(AdsType::AdsAdmob, "Admob", "admob") {}
};
