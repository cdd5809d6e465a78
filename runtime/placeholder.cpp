// placeholder until the runtime subsystem lands
