# Run-time environment for tests on a machine without GPU, sound card or display server.
# Sourced by scripts/test; safe to source by hand before running single tests.
export SDL_VIDEODRIVER=x11                 # under Xvfb SDL must not fall back to a driver without Vulkan
export ALSOFT_DRIVERS=null                 # OpenAL Soft opens no device without a sound card otherwise
export ALSOFT_LOGLEVEL=0
if [ -f /usr/share/vulkan/icd.d/lvp_icd.x86_64.json ]; then
  export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
fi
export LP_NUM_THREADS=2                    # many test processes render at once
export MESA_SHADER_CACHE_DISABLE=true
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
