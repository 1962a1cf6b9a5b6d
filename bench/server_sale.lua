-- wrk script for bench/server.sh: till sales with a fresh client id each, into
-- one open session.
local token = os.getenv("BENCH_TOKEN")
local path = os.getenv("BENCH_PATH")
local session = os.getenv("BENCH_SESSION")
local product = os.getenv("BENCH_PRODUCT")
local counter = 0

-- Seeds from /dev/urandom: the main state's own generator starts the same in
-- every run, which made every run's "fresh" ids repeats of the last run's.
local function urandom_seed()
  local f = io.open("/dev/urandom", "rb")
  local b = f:read(4)
  f:close()
  return b:byte(1) * 16777216 + b:byte(2) * 65536 + b:byte(3) * 256 + b:byte(4)
end

function setup(thread)
  thread:set("seed", urandom_seed())
end

function init(args)
  math.randomseed(seed or os.time())
end

request = function()
  counter = counter + 1
  local id = string.format("%08x-%04x-4%03x-8%03x-%012x", math.random(0, 0xffffffff), math.random(0, 0xffff),
    math.random(0, 0xfff), math.random(0, 0xfff), counter)
  local body = '{"id":"' .. id .. '","session_id":"' .. session .. '","method":"cash","cash_received":100,' ..
    '"card_amount":0,"cliq_amount":0,"lines":[{"product_id":"' .. product .. '","quantity":1}]}'
  return wrk.format("POST", path, {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
  }, body)
end
