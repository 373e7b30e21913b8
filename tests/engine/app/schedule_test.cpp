#include "engine/app/schedule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::app {
namespace {

using Trace = std::vector<std::string>;

struct CameraSet {};

void load(Sys& sys) { sys.world().res_mut<Trace>().push_back("load"); }
void move(Sys& sys) { sys.world().res_mut<Trace>().push_back("move"); }
void look(Sys& sys) { sys.world().res_mut<Trace>().push_back("look"); }
void draw(Sys& sys) { sys.world().res_mut<Trace>().push_back("draw"); }

TEST(ScheduleOrder, ConstraintsWinAndRegistrationOrderFillsTheRest) {
    World world;
    world.init_resource<Trace>();
    Schedule schedule("test");
    schedule.add_systems(BKFR_SYSTEM(draw).after(CameraSet{}));
    schedule.add_systems(chain(BKFR_SYSTEM(look), BKFR_SYSTEM(move)).in_set(CameraSet{}));
    schedule.add_systems(BKFR_SYSTEM(load).before(look));

    schedule.run(world);
    EXPECT_EQ(world.res<Trace>(), (Trace{"load", "look", "move", "draw"}));
}

}  // namespace
}  // namespace engine::app
