// The primitive colliders of colliders.json as a game scene builds them: shapes, placements,
// surfaces and trigger parts, checked on the entities and in the real physics world.

#include "src/world/colliders.hpp"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/physics/components.hpp"
#include "tests/world/map_scene_app.hpp"

namespace brickfire::map {
namespace {

using engine::ecs::Entity;
using engine::log::Level;
using engine::physics::CollisionLayers;
using engine::physics::Shape;

// Turns a shape into text so that the tables can state it as one string. Boxes print half edges
// and capsules the radius and half the segment between the cap centres. Streams print six
// significant digits, so tiny rounding differences do not show.
std::string shape_text(const Shape& shape) {
    std::ostringstream text;
    if (const auto* box = std::get_if<engine::physics::Cuboid>(&shape)) {
        text << "box " << box->half_extents.x << " " << box->half_extents.y << " " << box->half_extents.z;
    } else if (const auto* sphere = std::get_if<engine::physics::Sphere>(&shape)) {
        text << "sphere " << sphere->radius;
    } else if (const auto* capsule = std::get_if<engine::physics::Capsule>(&shape)) {
        text << "capsule " << capsule->radius << " " << capsule->half_segment;
    } else {
        text << "mesh";
    }
    return text.str();
}

// An entry named "c" with the given fields after "name" (an identity "world" unless given).
std::string entry(const std::string& fields) {
    // A plain text search decides whether the identity matrix is added. It is appended after a
    // comma, so `fields` must hold at least one field.
    const std::string world =
        fields.find("\"world\"") == std::string::npos ? R"(, "world": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1])" : "";
    return R"({"name": "c", )" + fields + world + "}";
}

class CollidersApp : public testing::TempMapSceneApp {
protected:
    // Builds a game on a map whose colliders.json is `text`, then lets physics place the colliders.
    void start_with(const std::string& text) {
        // The file has to be in place before start_game, which builds the map from it. The frame
        // afterwards gives physics its first chance to take over the new colliders.
        data.put("maps/t/colliders.json", text);
        start_game("t");
        frame();
    }
};

// One entry of colliders.json with what should come of it. An empty `counted` switches the test to
// the left-out branch, where `shape` and `rotation` are not looked at.
struct ShapeCase {
    std::string label;
    std::string fields;        // of the one entry
    std::string counted;       // the count line; empty: the entry is left out
    std::string shape;         // shape_text of the collider, object units
    glm::quat rotation;        // the collider's turn within its object
    std::string warning = {};  // part of the warning of a left-out entry
};

// GoogleTest finds this overload by argument type and prints the label in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

const glm::quat identity = glm::identity<glm::quat>();
// Both cos 45° and sin 45°, the two non-zero parts of a quaternion for a quarter turn.
constexpr float s = 0.70710677f;

class ColliderShapes : public CollidersApp, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ColliderShapes, EntryGivesItsShapeOrIsLeftOut) {
    const ShapeCase& c = GetParam();
    // Capturing must begin before the game starts, because the lines checked below are logged
    // while the map is built.
    engine::log::Capture log;
    start_with("[" + entry(c.fields) + "]");
    // Left-out entries leave no entity behind and are not counted. The early return keeps these
    // cases away from the collider lookups below.
    if (c.counted.empty()) {
        EXPECT_TRUE(named("c").is_none());
        EXPECT_TRUE(log.contains(Level::info, "colliders: 0 solid shapes, 0 triggers"));
        if (!c.warning.empty()) {
            EXPECT_TRUE(log.contains(Level::warn, "collider \"c\" left out: " + c.warning));
        } else {
            // With no expected warning the entry must be dropped silently: no record of the map's
            // own target at warn level or above. This is the case of a kind the loader does not
            // know, such as "Box" in capitals.
            for (const auto& record : log.records()) {
                EXPECT_FALSE(record.target == "brickfire::map" && record.level >= Level::warn) << record.text;
            }
        }
        return;
    }
    EXPECT_TRUE(log.contains(Level::info, c.counted));
    const Entity collider = collider_of("c");
    ASSERT_FALSE(collider.is_none());
    // The component holds the shape in object units, before the parent's scale is applied.
    EXPECT_EQ(shape_text(world().get<engine::physics::Collider>(collider)->shape), c.shape);
    const glm::quat turn = world().get<engine::math::Transform>(collider)->rotation;
    // A quaternion and its negative are the same turn, so the dot product may be 1 or -1; hence
    // the absolute value.
    EXPECT_NEAR(std::fabs(glm::dot(turn, c.rotation)), 1.0f, 1e-6f);
    EXPECT_TRUE(physics().collider_of(collider).has_value()) << "the physics world took the shape";
}

// Sizes count by magnitude: an edge of -2 gives a half edge of 1. A capsule's half segment is
// height / 2 - radius, not below zero: 3 / 2 - 0.25 = 1.25, while 0.8 / 2 - 0.5 = -0.1 becomes 0.
// Capsules stand along y, so direction 0 needs a quarter turn about z and direction 2 one about x;
// an unknown direction stays upright. 3e38 fits a float but its square does not, so a length taken
// from squares becomes infinite.
INSTANTIATE_TEST_SUITE_P(
    Table, ColliderShapes,
    ::testing::Values(ShapeCase{"box_without_size", R"("kind": "box", "trigger": false)", "1 solid shapes, 0 triggers",
                                "box 0.5 0.5 0.5", identity},
                      ShapeCase{"box_negative_edge", R"("kind": "box", "trigger": false, "size": [-2, 1, 3])",
                                "1 solid shapes, 0 triggers", "box 1 0.5 1.5", identity},
                      ShapeCase{"box_zero_edge", R"("kind": "box", "trigger": false, "size": [2, 0, 3])", "", "",
                                identity, "an edge of \"size\" is zero"},
                      ShapeCase{"sphere_null_radius", R"("kind": "sphere", "trigger": true, "radius": null)",
                                "0 solid shapes, 1 triggers", "sphere 0.5", identity},
                      ShapeCase{"sphere_negative_radius", R"("kind": "sphere", "trigger": false, "radius": -2)",
                                "1 solid shapes, 0 triggers", "sphere 2", identity},
                      ShapeCase{"sphere_zero_radius", R"("kind": "sphere", "trigger": false, "radius": 0)", "", "",
                                identity, "\"radius\" is zero"},
                      ShapeCase{"capsule_defaults", R"("kind": "capsule", "trigger": false)",
                                "1 solid shapes, 0 triggers", "capsule 0.5 0.5", identity},
                      ShapeCase{"capsule_shorter_than_its_caps",
                                R"("kind": "capsule", "trigger": false, "height": 0.8, "radius": 0.5)",
                                "1 solid shapes, 0 triggers", "capsule 0.5 0", identity},
                      ShapeCase{"capsule_along_x",
                                R"("kind": "capsule", "trigger": false, "radius": 0.25, "height": 3, "direction": 0)",
                                "1 solid shapes, 0 triggers", "capsule 0.25 1.25", glm::quat(s, 0, 0, s)},
                      ShapeCase{"capsule_along_z", R"("kind": "capsule", "trigger": false, "direction": 2)",
                                "1 solid shapes, 0 triggers", "capsule 0.5 0.5", glm::quat(s, s, 0, 0)},
                      ShapeCase{"capsule_unknown_axis", R"("kind": "capsule", "trigger": false, "direction": 3)",
                                "1 solid shapes, 0 triggers", "capsule 0.5 0.5", identity},
                      ShapeCase{"kind_in_capitals", R"("kind": "Box", "trigger": false)", "", "", identity},
                      ShapeCase{"zero_length_axis",
                                R"("kind": "box", "trigger": false, "world": [0,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1])", "",
                                "", identity, "the world matrix has an axis of length zero"},
                      ShapeCase{
                          "axis_beyond_float_range",
                          R"("kind": "box", "trigger": false, "world": [3e38,0,0,0, 3e38,1,0,0, 0,0,1,0, 0,0,0,1])", "",
                          "", identity, "the world matrix has an axis too long to measure"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.label; });

// A name, a tag and the trigger flag, and the surface they should lead to.
struct PartsCase {
    std::string label;
    std::string name;
    bool trigger;
    std::string tag;  // JSON value
    // Empty when the collider should carry no Surface component at all.
    std::optional<Surface> surface;
};

void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.label; }

class ColliderParts : public CollidersApp, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(ColliderParts, TagNameAndTriggerDecideSurfaceAndTriggerParts) {
    const PartsCase& c = GetParam();
    // The tag is pasted in as raw JSON, so a case can pass null as well as a string, which brings
    // its own quotes.
    start_with(R"([{"name": ")" + c.name + R"(", "kind": "box", "trigger": )" + (c.trigger ? "true" : "false") +
               R"(, "tag": )" + c.tag + R"(, "world": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]}])");
    // The entry becomes two entities: the named parent carries the static body, and the collider
    // carries the shape, the surface and the trigger parts.
    const Entity parent = named(c.name);
    const Entity collider = collider_of(c.name);
    ASSERT_FALSE(collider.is_none());
    ASSERT_NE(world().get<engine::physics::RigidBody>(parent), nullptr);
    EXPECT_EQ(*world().get<engine::physics::RigidBody>(parent), engine::physics::RigidBody::Static);
    const Surface* surface = world().get<Surface>(collider);
    // Turning a missing component into an empty optional lets one comparison check both presence
    // and value.
    EXPECT_EQ(surface ? std::optional<Surface>(*surface) : std::nullopt, c.surface);

    // What the physics world holds is checked next to the components, so a flag that is set on the
    // entity but does not reach physics is noticed. The lookup has a value only after the frame
    // run by start_with.
    const auto& desc = physics().world().desc(*physics().collider_of(collider));
    EXPECT_EQ(desc.sensor, c.trigger);
    EXPECT_EQ(world().has<engine::physics::Sensor>(collider), c.trigger);
    const Trigger* trigger = world().get<Trigger>(collider);
    if (c.trigger) {
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->name, c.name);
        // No contact has happened yet, so the trigger starts out unfired.
        EXPECT_FALSE(trigger->triggered);
        // Triggers belong to layer mask 2 and solid shapes to mask 1, while both filter against
        // all layers. Changing either mask changes what queries and contacts can tell apart.
        EXPECT_EQ(desc.membership, 2u);
        EXPECT_EQ(desc.filter, engine::physics::all_layers);
    } else {
        EXPECT_EQ(trigger, nullptr);
        EXPECT_EQ(desc.membership, 1u);
        EXPECT_EQ(desc.filter, engine::physics::all_layers);
    }
}

// The tag is compared with its exact case, and it wins over the name: DeadColl_Pad tagged
// Trampoline is a trampoline. The deadly name is matched in any case and also behind a prefix, as
// in pit_dEADcOLL, but only on solid colliders. A trigger can still be a trampoline.
INSTANTIATE_TEST_SUITE_P(
    Table, ColliderParts,
    ::testing::Values(PartsCase{"trampoline", "Pad", false, R"("Trampoline")", Surface::Trampoline},
                      PartsCase{"trampoline_named_deadly", "DeadColl_Pad", false, R"("Trampoline")",
                                Surface::Trampoline},
                      PartsCase{"trampoline_trigger", "Jump", true, R"("Trampoline")", Surface::Trampoline},
                      PartsCase{"lower_case_tag", "Pad", false, R"("trampoline")", std::nullopt},
                      PartsCase{"deadly_any_case", "pit_dEADcOLL", false, "null", Surface::Deadly},
                      PartsCase{"deadly_name_on_trigger", "DeadColl_Zone", true, "null", std::nullopt},
                      PartsCase{"plain_solid", "Wall", false, "null", std::nullopt}),
    [](const ::testing::TestParamInfo<PartsCase>& info) { return info.param.label; });

// World matrices: translation, a turn, scales and a mirror; the parent's placement rebuilds the
// matrix, its rotation stays proper, and the shape is grown by the magnitude of the scale.
TEST_F(CollidersApp, ParentPlacementRebuildsTheWorldMatrix) {
    // Mirrored in x, turned 90 deg about y, scaled (2, 3, 4), at (5, 6, 7).
    const glm::mat4 world_matrix(glm::vec4(0, 0, 2, 0), glm::vec4(0, 3, 0, 0), glm::vec4(4, 0, 0, 0),
                                 glm::vec4(5, 6, 7, 1));
    // The file lists a matrix column by column, which is also how glm indexes it, so the
    // translation (5, 6, 7) ends up as numbers 13 to 15. Six decimals from to_string lose nothing
    // here, as the entries are whole.
    std::string numbers;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(world_matrix[column][row]);
        }
    }
    start_with(R"([{"name": "m", "kind": "box", "trigger": false, "size": [1, 1, 1], "center": [0, 1, 0], "world": [)" +
               numbers + "]}]");
    // The axes (0, 0, 2), (0, 3, 0) and (4, 0, 0) have the determinant -24, and the minus sign
    // means a mirror. A quaternion cannot hold a mirror, so the sign goes into the x scale: -2.
    // Dividing the first axis by it gives (0, 0, -1), and what remains is a plain quarter turn
    // about y.
    const auto& placed = *world().get<engine::math::Transform>(named("m"));
    EXPECT_FLOAT_EQ(placed.scale.x, -2.0f);
    EXPECT_FLOAT_EQ(placed.scale.y, 3.0f);
    EXPECT_FLOAT_EQ(placed.scale.z, 4.0f);
    EXPECT_GT(glm::determinant(glm::mat3_cast(placed.rotation)), 0.0f);
    // Signs could be moved between scale and rotation in several ways; putting the parts together
    // again proves that these ones belong to each other.
    const glm::mat4 rebuilt = placed.compute_matrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(rebuilt[column][row], world_matrix[column][row], 1e-5f) << column << "," << row;
        }
    }
    // The centre is in the object's units: (0, 1, 0) lands 3 m above the origin.
    const Entity collider = collider_of("m");
    const auto& desc = physics().world().desc(*physics().collider_of(collider));
    EXPECT_NEAR(glm::distance(desc.pose.position, glm::vec3(5, 9, 7)), 0.0f, 1e-5f);
    // Half edges of 0.5 times 2, 3 and 4; the mirrored axis counts as 2, since a box cannot have a
    // negative half edge.
    EXPECT_EQ(shape_text(desc.shape), "box 1 1.5 2");
}

// The content of a whole colliders.json, or its absence, and the log line it should lead to.
struct FileCase {
    std::string label;
    std::optional<std::string> text;  // none: no colliders.json
    Level level;
    // The word "count" stands for the line with the zero counts; other values are the start of
    // what follows the file's path in the log.
    std::string line;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.label; }

class ColliderFile : public CollidersApp, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ColliderFile, LogsOneLineAndKeepsTheCollisionRoot) {
    const FileCase& c = GetParam();
    if (c.text) {
        // start_with is not used here, because it would write a file in the missing-file case too.
        data.put("maps/t/colliders.json", *c.text);
    }
    engine::log::Capture log;
    start_game("t");
    const std::string path = (data.path() / "maps").string() + "/t/colliders.json: ";
    EXPECT_TRUE(log.contains(c.level, c.line == "count" ? "colliders: 0 solid shapes, 0 triggers" : path + c.line))
        << c.line;
    // The root for the collision meshes must be there even when the primitive colliders could not
    // be read: a bad file costs only its own shapes.
    EXPECT_FALSE(named("collision meshes").is_none());
    EXPECT_TRUE(world().has<CollisionMeshes>(named("collision meshes")));
}

// A missing file logs "Some(" and whatever the reason is, which is left open here; content that
// does not fit logs "None". An entry without a "world" fails the whole file, unlike a zero-length
// axis, which drops only its own entry.
INSTANTIATE_TEST_SUITE_P(Table, ColliderFile,
                         ::testing::Values(FileCase{"empty_list", "[]", Level::info, "count"},
                                           FileCase{"missing_file", std::nullopt, Level::err, "Some("},
                                           FileCase{"entry_without_world",
                                                    R"([{"name": "a", "kind": "box", "trigger": false}])", Level::err,
                                                    "None"},
                                           FileCase{"not_a_list", R"({"name": "a"})", Level::err, "None"}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.label; });

}  // namespace
}  // namespace brickfire::map
