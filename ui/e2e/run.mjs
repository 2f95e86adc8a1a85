import { run } from './harness.mjs'
import './auth.spec.mjs'
import './organisation.spec.mjs'

await run()
