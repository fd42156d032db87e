// The platform layer: everything that differs between Windows and Linux lives here.
