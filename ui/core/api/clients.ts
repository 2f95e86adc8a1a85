import type { Client, ClientWrite } from '../records'
import { resourceApi } from './resource'

export const clientsApi = resourceApi<Client, ClientWrite>('/api/clients')
