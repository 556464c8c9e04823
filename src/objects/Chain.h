#pragma once
// A rope or chain between anchors A and B: copies of link templates laid end to end, hinged to each
// other and to the anchors; pays out or reels in links at either end, lets go of an end, and parts at
// its most stretched joint. Its roles live in files of their own: building (ChainLayout.cpp), the
// templates as drawn (ChainTemplates.cpp), coiling (ChainCoil.cpp) and cutting (ChainCut.cpp).
#include "ChainController.h"
#include "engine/Data.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"

#include <memory>
#include <string>
#include <vector>

enum class ChainMode { None = 0, Queue = 1, Random = 2 };

struct RigidBody2DSettings {
    float mass = 1;
    float linearDrag = 0;
    float angularDrag = 0.05f;
    float grav = 1;
    float breakDistance = 3;
    float breakDistanceSqrt = 9;
};

template <>
struct eng::FieldIO<RigidBody2DSettings> {
    static void read(const nlohmann::json& j, RigidBody2DSettings& out, LoadContext& ctx);
};

struct LinkInfo {
    eng::Ref<eng::GameObject> obj;
    float width = 0, widthHalf = 0, widthScaled = 0, widthScaledHalf = 0;
    float leftBorder = 0, rightBorder = 0;
    int prefabId = -1, prefabIdNext = -1, prefabIdPrev = -1;
    eng::Ref<eng::Rigidbody2D> rb2D;
    eng::Ref<eng::HingeJoint2D> hingleJoint_1; // to the previous link (to A for the first)
    eng::Ref<eng::HingeJoint2D> hingleJoint_2; // last link only: to B
};

class Chain : public eng::Component {
  public:
    Chain();

    std::unique_ptr<ChainController> chainController;
    eng::Ref<eng::GameObject> A, B;
    eng::Ref<eng::GameObject> _tempA, _tempB;
    float anchorOffset = 0; // gap between neighbouring links, before scaling
    float coilASpeed = 0, coilBSpeed = 0;
    bool snapToA = true, snapToB = true;
    ChainMode chainMode = ChainMode::None;
    int prefabId = 0;
    int queueOffset = 0;
    eng::Vec2 offsetA, offsetB;
    float scaleFactorX = 1, scaleFactorY = 1;
    std::vector<eng::TemplateRef> prefabsList;
    std::vector<eng::TemplateRef> prefabListClone;
    std::vector<LinkInfo> links;
    std::vector<float> _prefabsListWidths;
    RigidBody2DSettings rbSettings;
    bool enableBreakCheck = true;
    float updateBreakTick = 0.5f;
    float lastBreakTickTime = 0;
    float lastRightBorder = 0;
    int currentId = 0;
    eng::Vec2 oldPosA, oldPosB;

    void awake() override;
    void start() override;
    void update() override;

    // Removes every link and lays the rope out again.
    void rebuildRope();
    // The layout pass: links added or removed to span A..B, placed, joined and snapped.
    void mainEditorUpdate();
    // Switches off the first hinge of a link object (any rope's); other objects are left alone.
    static void CutMe(eng::GameObject& o);
    void snapOffA();
    void snapOffB();
    int linksCount() const { return static_cast<int>(links.size()); }
    bool isSnapToA() const { return snapToA; }
    bool isSnapToB() const { return snapToB; }
    std::vector<eng::TemplateRef>& getPrefabList() { return prefabsList; }
    void init();
    void setSettingsRBDefault();
    void updateChainSettingsRB2D();
    void checkABObjects();
    bool prefabListAndCloneIsDifferent() const;
    // Templates without any 2D collider, each as "\n-" and its name.
    std::string namePrefabsWitoutColliders() const;
    // One break check now (normally every updateBreakTick seconds): switches off the most stretched
    // joint beyond breakDistance; returns the link index or -1.
    int breakCheck();

    static void describe(eng::Describe<Chain>& d) {
        d.field("A", &Chain::A)
            .field("B", &Chain::B)
            .field("anchorOffset", &Chain::anchorOffset)
            .field("coilASpeed", &Chain::coilASpeed)
            .field("coilBSpeed", &Chain::coilBSpeed)
            .field("snapToA", &Chain::snapToA)
            .field("snapToB", &Chain::snapToB)
            .field("chainMode", &Chain::chainMode)
            .field("prefabId", &Chain::prefabId)
            .field("queueOffset", &Chain::queueOffset)
            .field("offsetA", &Chain::offsetA)
            .field("offsetB", &Chain::offsetB)
            .field("scaleFactorX", &Chain::scaleFactorX)
            .field("scaleFactorY", &Chain::scaleFactorY)
            .field("prefabsList", &Chain::prefabsList)
            .field("rbSettings", &Chain::rbSettings)
            .field("enableBreakCheck", &Chain::enableBreakCheck)
            .field("updateBreakTick", &Chain::updateBreakTick)
            .method("rebuildRope", &Chain::rebuildRope)
            .method("snapOffA", &Chain::snapOffA)
            .method("snapOffB", &Chain::snapOffB);
    }

  private:
    // Chain.cpp: the component's hooks and the bookkeeping every role shares.
    eng::Vec2 attachA() const;
    eng::Vec2 attachB() const;
    static float angleOf(eng::Vec2 dir); // degrees of a world direction
    bool hangsOn(const eng::Ref<eng::HingeJoint2D>& j, eng::GameObject* anchor) const;
    void hookRemoval(eng::GameObject& o);
    void onLinkRemoved(eng::GameObject& o);
    void wakeLinks();
    // ChainTemplates.cpp: the link templates as drawn.
    float templateWidth(int i) const;
    void measureWidths();
    // ChainLayout.cpp: building the rope.
    void recomputeBorders();
    int chooseId(bool atB);
    int randomId() const;
    LinkInfo makeLink(int i, bool atB);
    void addLinkAtB();
    // ChainCoil.cpp: paying out and reeling in at the ends.
    void addLinkAtBCoiling(int id);
    void addLinkAtACoiling(int id);
    // One frame of paying out at an end: the anchor point moves by s; returns the new length L.
    float payOut(eng::HingeJoint2D& h, eng::GameObject& anchor, eng::Vec2 offset, const LinkInfo& end,
                 const LinkInfo* next, float len, float s);
    // One frame of reeling in at an end; true when the end link is all the way in.
    bool reelIn(eng::HingeJoint2D& h, eng::Vec2 offset, float s);
    void coilA();
    void coilB();
    bool building_ = false;
};
