// The game's overlay texts.
#include "app/app.h"

std::vector<HudText> App::buildHud(float) {
    return {};
}
