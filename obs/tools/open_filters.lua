-- Opens the filters dialog of the "Astronaut" source once the screenshot script asks for it (by
-- creating the file named in the script's "flag" setting).
obs = obslua
local flag = ""

function poll()
  local f = io.open(flag, "r")
  if f == nil then
    return
  end
  f:close()
  obs.remove_current_callback()
  local source = obs.obs_get_source_by_name("Astronaut")
  if source ~= nil then
    obs.obs_frontend_open_source_filters(source)
    obs.obs_source_release(source)
  end
end

function script_update(settings)
  flag = obs.obs_data_get_string(settings, "flag")
end

function script_load(settings)
  flag = obs.obs_data_get_string(settings, "flag")
  obs.timer_add(poll, 250)
end
