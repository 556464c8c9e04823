#pragma once
// A one-line text entry: focus on click, typed text from the input, Backspace deletes, Return ends editing.
#include "../Data.h"
#include "Selectable.h"
#include "Text.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {

class InputField : public Selectable, public UiDrawable {
  public:
    int characterLimit = 0;               // most characters (code points) kept; 0: no limit
    Ref<Text> textComponent;              // shows the text
    Ref<Text> placeholder;                // shown while the text is empty
    std::vector<MethodBinding> onEndEdit; // called when editing ends (Return or focus lost)

    const std::string& text() const { return text_; }
    // Replaces the text (cut to the character limit); no end-of-edit event.
    void setText(std::string s);
    bool isFocused() const { return focused_; }
    // Starts or ends editing as a click or Return would.
    void activateInputField();
    void deactivateInputField();
    // Code listeners: editing ended (with the text), the text changed.
    int addEndEditListener(std::function<void(const std::string&)> fn);
    int addValueChangedListener(std::function<void(const std::string&)> fn);
    void removeAllListeners();

    // Number of UTF-8 code points of a text.
    static size_t codePoints(std::string_view s);

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

    void pointerClick(const PointerEventData&) override;
    void submit() override { activateInputField(); }
    void deselect() override;
    void drawUiAfterChildren(const UiDrawContext& ctx) override;

    template <class D>
    static void describe(D& d) {
        Selectable::describe(d);
        d.field("text", &InputField::text_)
            .field("characterLimit", &InputField::characterLimit)
            .field("textComponent", &InputField::textComponent)
            .field("placeholder", &InputField::placeholder)
            .field("onEndEdit", &InputField::onEndEdit);
    }

  protected:
    bool isHighlightedExtra() const override { return focused_; }

  private:
    void refreshLabels();
    void changed();
    void endEdit();
    std::string text_;
    bool focused_ = false;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> endEditListeners_, changedListeners_;
    int nextListener_ = 1;
};

} // namespace eng
