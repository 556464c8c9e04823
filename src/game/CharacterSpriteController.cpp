/*
 * Invokes QUIVER_COMPONENT for a class whose methods are all in its header.
 */
#include "CharacterSpriteController.h"

QUIVER_COMPONENT(CharacterSpriteController)
