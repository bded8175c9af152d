# The test support files of each layer (names relative to tests/support). Each
# layer's support library is built from its list and links only that layer
# (and the support below it); cmake/CheckLayerIncludes.cmake reads the same
# lists, so a core test cannot include domain support and so on.
set(QPOS_TEST_SUPPORT_core
  bir_fixture.h
  database_template.cpp database_template.h
  core_test_main.cpp
  escpos_decoder.cpp escpos_decoder.h
  event_loop.cpp event_loop.h future_wait.h held_workers.h
  fake_bluetooth_scanner.h
  fake_printing.h
  python_readers.h
  qt_printers.h
  scratch_sqlite.cpp scratch_sqlite.h
  table_rows.cpp table_rows.h
  temp_app_data.cpp temp_app_data.h
  log_capture.h)
set(QPOS_TEST_SUPPORT_domain
  auth_fixture.cpp auth_fixture.h
  reprint_fixture.cpp reprint_fixture.h
  catalog_fixture.cpp catalog_fixture.h
  customer_fixture.cpp customer_fixture.h
  loopback_backend.cpp loopback_backend.h
  tls_local_host.cpp tls_local_host.h
  push_rig.h
  inventory_fixture.cpp inventory_fixture.h
  fake_access_context.h
  form_recipe_modules.h
  pos_sample_products.cpp pos_sample_products.h
  recording_audit_trail.cpp recording_audit_trail.h
  sale_services.h
  sync_rig.h
  settings_env.cpp settings_env.h
  queueing_fixture.cpp queueing_fixture.h
  coffee_fixture.h
  backend_login_rig.h
  laundry_setup_fixture.h
  role_default_user.h
  fake_video_player.h)
set(QPOS_TEST_SUPPORT_ui
  pos_flow_fixture.cpp pos_flow_fixture.h
  pos_screen_fixture.cpp pos_screen_fixture.h
  admin_app.cpp admin_app.h
  message_bar.cpp message_bar.h
  shell_fixture.cpp shell_fixture.h
  printer_setup_fixture.cpp printer_setup_fixture.h
  theme_scope.h
  theme_check.h
  label_contrast.h
  test_main.cpp
  electronics_fixture.h)
