import { run } from './harness.mjs'
import './auth.spec.mjs'

await run()
