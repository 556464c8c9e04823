#pragma once
// The Adx client, on the mobile-ads SDK.
#include "AdsMobileClient.h"

class AdsAdxClient : public AdsMobileClient {
  public:
    AdsAdxClient() : AdsMobileClient(AdsType::AdsAdx, "Adx", "adx") {}
};
