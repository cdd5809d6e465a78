// placeholder until the implode subsystem lands
