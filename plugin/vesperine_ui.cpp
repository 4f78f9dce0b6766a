// The plug-in's window, in the style of the program's: grey face, flat buttons with a black
// border, 12-pixel variable-pitch text, navy bars. It shows the song source's file, Load and
// Reload, the compiler's last message, and a level meter per channel and for the master.
#include "DistrhoUI.hpp"

#include "plugin/vesperine_plugin.h"

#include <cmath>
#include <string>

START_NAMESPACE_DISTRHO

namespace {

constexpr uint kWidth = 460, kHeight = 220;
constexpr int kButtonWidth = 100, kButtonHeight = 21;
constexpr float kTextSize = 12.0f;
constexpr int kMeterTop = 104, kMeterHeight = 86, kMeterWidth = 20, kMeterStep = 25;

// The program's colours: its face, text and border, greyed text, and the bars' navy.
const Color kFace(192, 192, 192), kText(0, 0, 0), kGreyed(128, 128, 128), kBar(0, 0, 128);
const Color kShadow(128, 128, 128), kLight(255, 255, 255);

struct Box {
    int x, y, w, h;
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
const Box kLoad{10, 9, kButtonWidth, kButtonHeight};
const Box kReload{10, 34, kButtonWidth, kButtonHeight};

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

class VesperineUI final : public UI {
public:
    VesperineUI() : UI(kWidth, kHeight) {
        loadSharedResources();
        setGeometryConstraints(kWidth, kHeight, true);
        poll();
    }

protected:
    // The meters, channels 1 to 16 then the master.
    void parameterChanged(uint32_t index, float value) override {
        if (index >= vesperine::Instrument::kLevelCount || levels_[index] == value) return;
        levels_[index] = value;
        repaint();
    }

    // The file as the host restores or the window sets it; the message comes with the next poll.
    void stateChanged(const char* key, const char* value) override {
        if (std::string(key) == "file" && file_ != value) {
            file_ = value;
            repaint();
        }
    }

    // The message changes on the plug-in's own thread, after a save: looked at on every idle call.
    void uiIdle() override {
        if (poll()) repaint();
    }

    void uiFileBrowserSelected(const char* filename) override {
        if (!filename) return;
        file_ = filename;
        setState("file", filename);
        repaint();
    }

    bool onMouse(const MouseEvent& event) override {
        if (!event.press || event.button != 1) return false;
        if (kLoad.contains(event.pos.getX(), event.pos.getY())) {
            FileBrowserOptions options;
            options.title = "Load a song source";
            openFileBrowser(options);
            return true;
        }
        if (kReload.contains(event.pos.getX(), event.pos.getY()) && !file_.empty()) {
            setState("file", file_.c_str());
            return true;
        }
        return false;
    }

    void onNanoDisplay() override {
        const float scale = static_cast<float>(getScaleFactor());
        if (scale != 1.0f) this->scale(scale, scale);
        rect(0, 0, kWidth, kHeight, kFace);
        frame({0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)}, kText);

        fontSize(kTextSize);
        button(kLoad, "Load", true);
        button(kReload, "Reload", !file_.empty());
        textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
        fillColor(file_.empty() ? kGreyed : kText);
        text(118, kLoad.y + kButtonHeight / 2.0f, file_.empty() ? "The built-in song's sound" : baseName(file_).c_str(),
             nullptr);

        // The compiler's last message, wrapped into its box.
        sunken({118, 34, static_cast<int>(kWidth) - 128, 62}, kLight);
        fillColor(kText);
        textAlign(ALIGN_LEFT | ALIGN_TOP);
        textBox(122, 37, kWidth - 136, message_.empty() ? "No message." : shortMessage().c_str(), nullptr);

        textAlign(ALIGN_CENTER | ALIGN_TOP);
        for (int i = 0; i < vesperine::Instrument::kLevelCount; ++i) {
            const bool master = i == vesperine::kChannelCount;
            const int x = 10 + i * kMeterStep + (master ? 8 : 0);
            const Box well{x, kMeterTop, kMeterWidth, kMeterHeight};
            sunken(well, kFace);
            const float level = std::fmin(std::fmax(levels_[i], 0.0f), 1.0f);
            const float bar = std::round(level * (kMeterHeight - 2));
            if (bar > 0) rect(x + 1, kMeterTop + kMeterHeight - 1 - bar, kMeterWidth - 2, bar, kBar);
            fillColor(kText);
            text(x + kMeterWidth / 2.0f, kMeterTop + kMeterHeight + 4, master ? "M" : std::to_string(i + 1).c_str(),
                 nullptr);
        }
    }

private:
    // Takes the file and the message from the instance; true if either changed.
    bool poll() {
        const auto* plugin = static_cast<const VesperinePlugin*>(getPluginInstancePointer());
        if (!plugin) return false;
        std::string message = plugin->lastMessage();
        std::string file = plugin->sourceFile();
        if (message == message_ && file == file_) return false;
        message_ = std::move(message);
        file_ = std::move(file);
        return true;
    }

    // The message with the file's folder left out where it names the file: the box is small,
    // and the name above says which file it is.
    std::string shortMessage() const {
        if (file_.empty() || message_.rfind(file_, 0) != 0) return message_;
        return baseName(file_) + message_.substr(file_.size());
    }

    void rect(float x, float y, float w, float h, const Color& color) {
        beginPath();
        NanoVG::rect(x, y, w, h);
        fillColor(color);
        fill();
    }
    // A one-pixel outline inside the box.
    void frame(const Box& b, const Color& color) {
        beginPath();
        NanoVG::rect(b.x + 0.5f, b.y + 0.5f, b.w - 1.0f, b.h - 1.0f);
        strokeColor(color);
        strokeWidth(1.0f);
        stroke();
    }
    // A well: darker on its top and left edges, lighter on the others, as the program's bar.
    void sunken(const Box& b, const Color& face) {
        rect(b.x, b.y, b.w, b.h, face);
        rect(b.x, b.y, b.w, 1, kShadow);
        rect(b.x, b.y, 1, b.h, kShadow);
        rect(b.x, b.y + b.h - 1, b.w, 1, kLight);
        rect(b.x + b.w - 1, b.y, 1, b.h, kLight);
    }
    void button(const Box& b, const char* label, bool enabled) {
        rect(b.x, b.y, b.w, b.h, kFace);
        frame(b, kText);
        fillColor(enabled ? kText : kGreyed);
        textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
        text(b.x + b.w / 2.0f, b.y + b.h / 2.0f, label, nullptr);
    }

    std::string file_, message_;
    float levels_[vesperine::Instrument::kLevelCount] = {};
};

UI* createUI() { return new VesperineUI(); }

END_NAMESPACE_DISTRHO
