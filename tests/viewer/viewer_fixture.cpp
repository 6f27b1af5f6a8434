#include "viewer_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "game/scene_options.h"

namespace {

// A folder counts as inside itself, because the relative path is then "." and not "..".
bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

bool safeToWrite(const fs::path& root) {
    // Never the source tree itself; inside it only within the build folder.
    if (!root.is_absolute() || fs::weakly_canonical(root) == fs::weakly_canonical(ORV_SOURCE_DIR)) return false;
    // inside(ORV_BUILD_DIR, root) rejects the build folder itself and any of its parents, so only
    // folders below the build folder pass.
    return !inside(root, ORV_SOURCE_DIR) || (inside(root, ORV_BUILD_DIR) && !inside(ORV_BUILD_DIR, root));
}

TempRoot::TempRoot() {
    // The temporary folder already exists when this check runs, so a throw follows its creation.
    if (!safeToWrite(folder.path())) throw std::logic_error("not a safe test root: " + folder.path().string());
}

void TempRoot::writeOptions(const std::string& text) const {
    fs::create_directories(path() / "src");
    writeTextFile(path() / "src/scene-options.txt", text);
}

std::string TempRoot::readOptions() const {
    return readFile(path() / "src/scene-options.txt");
}

void installReviewStub(const fs::path& root) {
    fs::create_directories(root / "tools");
    fs::copy_file(ORV_TALLYBOARD_STUB, root / "tools/tallyboard.py", fs::copy_options::overwrite_existing);
}

std::unique_ptr<ViewerState> makeViewer(const std::string& root, const std::string& code, ViewerOptions options) {
    auto v = std::make_unique<ViewerState>(std::move(options), root);
    v->rng.seed(7);
    v->framebufferWidth = 1600;
    v->framebufferHeight = 900;
    SceneCode parsed;
    // A code that fails to parse falls back to a random scene, like an empty one.
    if (!code.empty() && parseSceneCode(code, parsed)) {
        v->code = parsed;
        v->applyScene(0.01f);
    } else {
        v->newScene();
    }
    return v;
}

void restoreCompiledOptions() {
    parseSceneOptions(std::string(compiledSceneOptionsText()));
}

RowView rowView(const MenuFrame& menu, int row, float s) {
    const float top = static_cast<float>(menuRowTop(row, s));
    // Each text and panel is matched by where it is drawn, scaled by s, within 0.01.
    const auto near = [&](float a, float b) { return std::fabs(a - b) < 0.01f; };
    RowView view;
    for (const HudText& t : menu.texts) {
        if (near(t.y, top + 3 * s) && near(t.x, 28 * s)) view.label = t.text;
        if (near(t.y, top + 3 * s) && near(t.x, 144 * s)) {
            view.value = t.text;
            // The pointers point into menu and are only valid while menu lives.
            view.valueText = &t;
        }
        if (near(t.y, top + 4 * s) && near(t.x, 334 * s) && t.centered) view.onOff = t.text;
    }
    for (const HudPanel& p : menu.panels) {
        if (p.y < top || p.y > top + 18 * s) continue;
        if (p.x >= 300 * s && p.x <= 306 * s) {
            ++view.pinPanels;
            if (near(p.x, 302 * s)) view.pinHead = &p;
        }
        if (near(p.x, 142 * s)) view.strike = &p;
        if (near(p.x, 320 * s)) view.onOffPanel = &p;
    }
    return view;
}

std::vector<StubCall> stubCalls(const fs::path& folder) {
    std::vector<StubCall> calls;
    std::error_code ignored;
    // A missing or unreadable folder yields no calls instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        fs::path path = entry.path();
        if (path.extension() != ".args") continue;
        StubCall call;
        const std::string bytes = readFile(path);
        for (size_t start = 0;;) {
            // Arguments are split at NUL bytes; the piece after the last NUL is also kept.
            const size_t end = bytes.find('\0', start);
            call.args.push_back(bytes.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // Named PID-TIME.args.
        call.pid = static_cast<pid_t>(std::atol(path.filename().c_str()));
        // replace_extension changes path itself, which is why this comes after the file was read.
        call.done = fs::exists(path.replace_extension(".done"));
        calls.push_back(std::move(call));
    }
    return calls;
}
