#include "Art.h"
namespace artgen { void drawUi(Sprites&) {} }
