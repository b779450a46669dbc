# -DVANTORI_TEST_WORLD=<port>: a launcher whose build settings point at the local test world
# (tests/world) listening on 127.0.0.1:<port>, with the same addresses as world_config() in
# tests/support/test_world.cpp. Normal variables shadow the cache settings above, so the cache
# keeps the product's values for the next configure without the option.
set(VANTORI_TEST_WORLD "" CACHE STRING "Port of a local test world to build the launcher against")
if(VANTORI_TEST_WORLD)
  set(world "http://127.0.0.1:${VANTORI_TEST_WORLD}")
  message(STATUS "Launcher built against the test world at ${world}")
  set(VANTORI_ASSET_SERVER "${world}/assets")
  set(VANTORI_EVENT_SERVER "${world}/events")
  set(VANTORI_OAUTH_CLIENT_ID "7c1d4f2e-0b3a-4c5d-9e8f-a1b2c3d4e5f6")
  set(VANTORI_MS_IDENTITY "${world}/ms")
  set(VANTORI_XBL_AUTH "${world}/xbl")
  set(VANTORI_XSTS "${world}/xsts")
  set(VANTORI_MC_SERVICES "${world}/mc")
  set(VANTORI_MOJANG_API "${world}/mojang")
  set(VANTORI_SESSION_SERVER "${world}/session")
  # Upper-case scheme: the skin lookup rewrites only "http://" to https.
  set(VANTORI_DEFAULT_SKIN "HTTP://127.0.0.1:${VANTORI_TEST_WORLD}/textures/texture/default")
  set(VANTORI_VERSION_MANIFEST "${world}/game")
  set(VANTORI_RUNTIME_META "${world}/game")
  set(VANTORI_ASSET_OBJECTS "${world}/game/objects")
  set(VANTORI_FABRIC_META "${world}/game")
  set(VANTORI_FABRIC_MAVEN "${world}/game/fabric-maven/")
  set(VANTORI_CURSEFORGE_FILES "${world}/curseforge")
  set(VANTORI_LINK_X "${world}/links/x")
  set(VANTORI_LINK_GITHUB "${world}/links/github")
  set(VANTORI_LINK_DISCORD "${world}/links/discord")
endif()
