// placeholder until the driver subsystem lands
