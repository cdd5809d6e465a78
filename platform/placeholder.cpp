// placeholder until the platform subsystem lands
