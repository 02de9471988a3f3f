// The plug-in's own state record.
#include "plugin/plugin_state.h"

namespace pgfx {

PluginState gPlugin;

}  // namespace pgfx
