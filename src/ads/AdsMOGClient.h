#pragma once
// The MOG client, on the mobile-ads SDK.
#include "AdsMobileClient.h"

class AdsMOGClient : public AdsMobileClient {
  public:
    AdsMOGClient() : AdsMobileClient(AdsType::AdsMOG, "MOG", "mog") {}
};
