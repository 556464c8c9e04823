// The small logging helpers: formatted lines, warnings with their context, and checks.
#include "../game/GameFixture.h"
#include "menus/Common.h"

using Helpers = test::GameFixture;

TEST_F(Helpers, CommonFormatsWarnsOnlyOnFalseAndAssertsByThrowing) {
    EXPECT_EQ(Common::Format("{} of {} {{ok}}", 2, "three", 4.5), "2 of three {ok}");
    EXPECT_EQ(Common::Format("{} and {}", 1), "1 and "); // a missing argument writes nothing

    engine->loadSceneNow("MainMenu");
    eng::GameObject* o = engine->createObject("Context");
    auto* c = o->addComponent<eng::Component>();
    Common::Log("level {} of {}", 1, 3);
    Common::LogWarning(c, "bad {}", "value");
    Common::Warning(true, "never written");
    Common::Warning(false, "written");
    EXPECT_EQ(count("level 1 of 3"), 1);
    // The context is printed as the name of the object that owns the component.
    EXPECT_EQ(count("bad value (Context)"), 1);
    EXPECT_EQ(count("never written"), 0);
    EXPECT_EQ(count("written"), 1);

    EXPECT_NO_THROW(Common::Assert(true));
    EXPECT_THROW(Common::Assert(false, "broken"), std::logic_error);
}
