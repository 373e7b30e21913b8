#pragma once
// The engine's schedule labels, in the order the app runs them. A program's own label of the
// same name is another type, hence another schedule.

namespace engine::app {

// Once, on the first update.
struct PreStartup {};
struct Startup {};
struct PostStartup {};

// Every frame.
struct First {};
struct PreUpdate {};
struct FixedPreUpdate {};  // the fixed-step loop: zero or more times per frame
struct FixedUpdate {};
struct FixedPostUpdate {};
struct Update {};
struct PostUpdate {};
struct Last {};

}  // namespace engine::app
