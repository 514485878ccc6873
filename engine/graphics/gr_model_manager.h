// The model manager of the graphics runtime.
#pragma once

// The frame's model step, after the graphics manager's update.
void GrModelManagerUpdate();
