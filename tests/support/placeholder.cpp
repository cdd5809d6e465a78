// placeholder until shared test code lands
