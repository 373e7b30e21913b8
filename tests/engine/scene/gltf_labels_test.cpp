// Labelled parts of glTF files ("file.gltf#Scene0") through the asset server.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/anim/gltf_clips.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "engine/scene/scene_spawner.hpp"
#include "tests/engine/scene/scene_app.hpp"

namespace engine::scene {
namespace {

// Drives a whole app frame by frame. A load hands back its handle at once, and the state behind it
// is worth checking only after run_until_settled().
class GltfLabels : public ::testing::Test, protected testing::SceneApp {
protected:
    asset::AssetServer& server() { return app.world().res_mut<asset::AssetServer>(); }
    template <typename T>
    asset::Assets<T>& store() {
        return app.world().res_mut<asset::Assets<T>>();
    }

    void run_until_settled() {
        // The sleep gives the loading threads time between frames. The bound of 500 rounds, about
        // 2.5 seconds of sleep, turns a load that never ends into a failure instead of a hang.
        for (int i = 0; i < 500 && server().pending() > 0; ++i) {
            app.update_with_delta(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Runs even when nothing was pending, so systems get a frame to see what settled last. A
        // label asked for after its file was loaded depends on this one frame.
        app.update_with_delta(1.0 / 60.0);
        // A fatal failure leaves only this helper. The calling test goes on with its own checks.
        ASSERT_EQ(server().pending(), 0u);
    }
};

TEST_F(GltfLabels, LabelledPartsAreTheDocumentsOwnAssetsFromOneLoad) {
    auto scene = server().load<Scene>("models/model.gltf#Scene0");
    auto mesh = server().load<asset::Mesh>("models/model.gltf#Mesh0/Primitive1");
    // The extra "./" must lead to the same file, or the document would be loaded a second time.
    auto material = server().load<asset::StandardMaterial>("models/./model.gltf#Material1");
    auto image = server().load<asset::Image>("models/model.gltf#Image0");
    run_until_settled();
    // Asked for only after the labels have settled. No frame runs before its state is checked, so
    // it must be the document that the labels already brought in.
    auto gltf = server().load<Gltf>("models/model.gltf");

    EXPECT_EQ(store<Gltf>().size(), 1u) << "every label shares the one load of the file";
    ASSERT_EQ(server().load_state(gltf), asset::LoadState::Loaded);
    const Gltf& document = *store<Gltf>().get(gltf);
    for (asset::LoadState state : {server().load_state(scene), server().load_state(mesh), server().load_state(material),
                                   server().load_state(image)}) {
        EXPECT_EQ(state, asset::LoadState::Loaded);
    }
    ASSERT_NE(store<Scene>().get(scene), nullptr);
    EXPECT_EQ(store<Scene>().get(scene)->gltf, gltf);
    EXPECT_EQ(store<Scene>().get(scene)->index, 0u);
    // The handles are equal, so the label gives the document's own mesh and not a second copy of
    // it.
    EXPECT_EQ(mesh, document.meshes[0].primitives[1].mesh);
    EXPECT_NE(store<asset::Mesh>().get(mesh), nullptr);
    EXPECT_EQ(material, document.materials[1].handle);
    EXPECT_EQ(image, document.images[0].handle);
    EXPECT_EQ(store<asset::Image>().get(image)->width, 2u);

    // Asked for after the load: the part the document already holds, loaded by the next frame.
    auto later = server().load<asset::Mesh>("models/model.gltf#Mesh0/Primitive0");
    EXPECT_EQ(later, document.meshes[0].primitives[0].mesh);
    // The first scene handle is still held, so asking again must return it instead of making
    // another scene.
    EXPECT_EQ(server().load<Scene>("models/model.gltf#Scene0"), scene);
    run_until_settled();
    EXPECT_EQ(server().load_state(later), asset::LoadState::Loaded);
}

TEST_F(GltfLabels, MissingPartsAndBrokenFilesFailWithTheirReason) {
    struct Case {
        std::string path;
        std::string reason_part;
    };
    // The label must match in full: "Scene" lacks a number, "Scenery0" only begins like one, and
    // "Material0" is a label of another type. Scene1 is well formed but out of range, as the one
    // scene has index 0. The last two fail before any label matters, one for its file and one for
    // its path.
    const std::vector<Case> scenes{{"models/model.gltf#Scene1", "no scene 1; the document has 1"},
                                   {"models/model.gltf#Scene", "no Scene labelled 'Scene'"},
                                   {"models/model.gltf#Scenery0", "no Scene labelled 'Scenery0'"},
                                   {"models/model.gltf#Material0", "no Scene labelled 'Material0'"},
                                   {"models/model.gltf#", "empty label"},
                                   {"models/none.gltf#Scene0", "the file did not load"},
                                   {"../model.gltf#Scene0", "leads out of the asset root"}};
    const std::vector<Case> meshes{{"models/model.gltf#Mesh0/Primitive2", "no Mesh labelled 'Mesh0/Primitive2'"},
                                   {"models/model.gltf#Material0", "no Mesh labelled 'Material0'"}};
    // Set up before the first load, so that a warning given inside load() itself is caught too.
    log::Capture capture;
    std::vector<asset::Handle<Scene>> scene_handles;
    std::vector<asset::Handle<asset::Mesh>> mesh_handles;
    for (const Case& c : scenes) {
        scene_handles.push_back(server().load<Scene>(c.path));
    }
    for (const Case& c : meshes) {
        mesh_handles.push_back(server().load<asset::Mesh>(c.path));
    }
    auto missing_picture = server().load<asset::Image>("models/model.gltf#Image2");
    run_until_settled();
    // A failure has to be visible in three places: the state, the reason kept with it, and a
    // warning that names the path as it was asked for.
    auto expect_failed = [&](const asset::LoadStatus& status, const Case& c) {
        EXPECT_EQ(status.state, asset::LoadState::Failed) << c.path;
        EXPECT_NE(status.reason.find(c.reason_part), std::string::npos) << c.path << ": " << status.reason;
        EXPECT_TRUE(capture.contains(log::Level::warn, c.path)) << c.path;
    };
    for (size_t i = 0; i < scenes.size(); ++i) {
        expect_failed(server().load_status(scene_handles[i]), scenes[i]);
    }
    for (size_t i = 0; i < meshes.size(); ++i) {
        expect_failed(server().load_status(mesh_handles[i]), meshes[i]);
    }
    expect_failed(server().load_status(missing_picture), {"models/model.gltf#Image2", "no Image labelled 'Image2'"});
    // Failed labels keep a status but must not leave an empty scene in the store.
    EXPECT_EQ(store<Scene>().size(), 0u);
}

TEST_F(GltfLabels, SceneRootSpawnsALabelledScene) {
    const ecs::Entity root = app.world().spawn(SceneRoot::of(server().load<Scene>("models/model.gltf#Scene0")));
    const ecs::Entity broken = app.world().spawn(SceneRoot::of(server().load<Scene>("models/model.gltf#Scene4")));
    size_t ready = 0;
    // Registered before the first frame runs, so the event cannot come before its observer.
    app.world().observe<SceneInstanceReady>(root,
                                            [&](ecs::World&, const SceneInstanceReady&, ecs::Entity) { ++ready; });
    log::Capture capture;
    run_until_settled();
    EXPECT_EQ(ready, 1u);
    // The scene has two root nodes, and both become direct children of the entity that carries the
    // SceneRoot.
    ASSERT_EQ(app.world().children(root).size(), 2u);
    EXPECT_EQ(app.world().get<ecs::Name>(app.world().children(root)[0])->value, "root");
    EXPECT_TRUE(app.world().children(broken).empty());
    // A scene that failed is marked as spawned too, although nothing hangs under it.
    EXPECT_TRUE(app.world().has<SceneSpawned>(broken));
}

TEST_F(GltfLabels, ALabelDroppedWhileItsFileLoadsLeavesNothingBehind) {
    { auto dropped = server().load<Scene>("models/model.gltf#Scene0"); }
    run_until_settled();
    // The scene holds a handle to its document, so dropping the scene is what frees the document.
    // The additional frame lets that second drop be collected as well.
    app.update_with_delta(1.0 / 60.0);
    EXPECT_EQ(store<Scene>().size(), 0u);
    EXPECT_EQ(store<Gltf>().size(), 0u) << "nothing holds the document once the label is settled";
}

// Animations become clips in the animation module; it registers their label maker like this.
TEST_F(GltfLabels, AnimationLabelsBuildClipsThroughARegisteredMaker) {
    // The clip type and its label maker are both registered before any animation label is asked
    // for.
    asset::register_asset<anim::AnimationClip>(app);
    server().register_label<Gltf, anim::AnimationClip>(
        "Animation", [](const Gltf& gltf, const asset::Handle<Gltf>&, size_t index) -> Result<anim::AnimationClip> {
            // An index that the document does not have gives no clip. It is turned into an error
            // here, and its text becomes the reason in the load status, as the last check shows.
            std::optional<anim::AnimationClip> clip = anim::clip_from_gltf(gltf, index);
            if (!clip) {
                return Error{fmt::format("no animation {}", index)};
            }
            // Moves the clip out of the optional, so its keyframe data need not be copied.
            return std::move(*clip);
        });
    auto clip = server().load<anim::AnimationClip>("models/model.gltf#Animation0");
    auto missing = server().load<anim::AnimationClip>("models/model.gltf#Animation2");
    run_until_settled();
    ASSERT_EQ(server().load_state(clip), asset::LoadState::Loaded);
    EXPECT_FLOAT_EQ(store<anim::AnimationClip>().get(clip)->duration, 2.0f);
    // The animation has three channels, and the clip has as many targets.
    EXPECT_EQ(store<anim::AnimationClip>().get(clip)->targets.size(), 3u);
    EXPECT_EQ(server().load_status(missing).reason, "no animation 2");
}

}  // namespace
}  // namespace engine::scene
