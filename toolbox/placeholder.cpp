// placeholder until the toolbox subsystem lands
